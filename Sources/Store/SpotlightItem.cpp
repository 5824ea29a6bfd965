/*
 * Builds the tab-separated identifier of a search item and splits a picked one back into its
 * profile key and address.
 */
#include "Store/SpotlightItem.h"

#include <QStringList>

namespace Spotlight {

QString Item::id() const {
    if (url)
        return QStringLiteral("site\t") + key + u'\t' + *url;
    return QStringLiteral("profile\t") + key;
}

std::optional<Item::Target> Item::parse(QStringView identifier) {
    const QStringList pieces = identifier.toString().split(u'\t');
    if (pieces.size() == 2 && pieces[0] == u"profile")
        return Target{pieces[1], std::nullopt};
    // The piece count must fit the word: "site" with two pieces gives nothing.
    if (pieces.size() == 3 && pieces[0] == u"site")
        return Target{pieces[1], pieces[2]};
    return std::nullopt;
}

}
