#include "Links/GoogleAccountLinks.h"

#include "Base/Sites.h"
#include "Base/Url.h"
#include "Links/LinkParts.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString googleSite = QStringLiteral("google.com");
const QString mailHost = QStringLiteral("mail.google.com");
// Sign-in, account management, Apps Script and Sites choose their account themselves.
const QStringList excludedHosts = {QStringLiteral("accounts.google.com"), QStringLiteral("myaccount.google.com"),
                                   QStringLiteral("script.google.com"), QStringLiteral("sites.google.com")};
const QString accountItem = QStringLiteral("authuser");

bool isGoogleHost(const QString& host) {
    // Only a host ending in the site can have it as its site: the public suffix list is not
    // consulted (nor downloaded) for every other link.
    if (host != googleSite && !host.endsWith(u'.' + googleSite))
        return false;
    return siteOf(host) == googleSite && !excludedHosts.contains(host);
}

// An optional sign, then decimal digits, within a signed 64-bit integer.
bool isAccountNumber(const QString& piece) {
    const QStringView digits = piece.startsWith(u'+') || piece.startsWith(u'-') ? QStringView(piece).mid(1) : piece;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    piece.toLongLong(&ok);
    return ok;
}

bool isAccountItem(const Url::QueryItem& item) {
    return percentDecoded(item.name).value_or(item.name) == accountItem;
}

}

QString googleAccountLink(const QString& link, const QString& email) {
    if (email.isEmpty())
        return link;
    const auto url = Url::parse(link);
    if (!url)
        return link;
    const auto host = hostOf(*url);
    if (!host || !isGoogleHost(*host))
        return link;
    const bool mail = *host == mailHost;
    LinkParts parts = LinkParts::of(*url);

    QStringList pieces = parts.path.split(u'/');
    const qsizetype at = pieces.indexOf(QStringLiteral("u"));
    if (at >= 0 && at + 1 < pieces.size() && isAccountNumber(pieces[at + 1])) {
        if (mail)
            pieces[at + 1] = encodedForPath(email);
        else
            pieces.remove(at, 2);
        parts.path = pieces.join(u'/');
    }

    std::vector<Url::QueryItem> items = url->percentEncodedQueryItems().value_or(std::vector<Url::QueryItem>());
    if (!mail || std::any_of(items.begin(), items.end(), isAccountItem)) {
        // Exactly one account item remains, last, whatever the link held before.
        std::erase_if(items, isAccountItem);
        items.push_back({accountItem, encodedForQueryItem(email)});
        parts.query = LinkParts::joined(items);
    }
    return parts.text();
}
