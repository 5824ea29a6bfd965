/*
 * Builds the display strings of search result rows from a choice, a URL or a page. Parts are
 * gathered in a list in their display order and joined with one shared separator.
 */
#include "Interface/Panel/RowTexts.h"

#include "Base/Text.h"
#include "Interface/Controls/Texts.h"
#include "Interface/Settings/LearnedList.h"

#include <QCoreApplication>

namespace {

const QString separator = QStringLiteral(" \u00B7 ");
constexpr qsizetype shortReason = 18;

}

namespace RowTexts {

QString reasonLine(const Choice& choice, qsizetype max) {
    QStringList kept;
    for (const QString& reason : choice.reasons) {
        // Counts the reasons kept, not those looked at, so a skipped one does not use up a place.
        if (kept.size() >= max)
            break;
        // Cookie evidence ranks profiles but is never shown as a reason.
        if (reason.contains(QLatin1String("cookie")))
            continue;
        // Length is counted in graphemes, so an accented letter or an emoji counts once. Longer
        // reasons keep plain spaces and may wrap.
        kept.append(Text::graphemeCount(reason) <= shortReason ? QString(reason).replace(u' ', u'\u00A0') : reason);
    }
    const QString line = kept.join(separator);
    // The rest is cut by the length of the original first character, since upper-casing can change
    // the length ("ß" becomes "SS").
    const QString first = Text::leftGraphemes(line, 1);
    return Text::upper(first) + line.mid(first.size());
}

QString address(const QString& url) {
    for (const QLatin1String scheme : {QLatin1String("https://"), QLatin1String("http://")}) {
        if (url.startsWith(scheme))
            return url.mid(scheme.size());
    }
    return url;
}

QString pageDetail(const Page& page, double now) {
    QString host = page.host;
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    QStringList parts;
    if (page.profile) {
        parts.append(page.profile->name());
        parts.append(page.profile->browser().name());
    } else {
        parts.append(QString());
        parts.append(QString());
    }
    parts.append(page.visits > 0 ? LearnedList::ago(page.lastVisit, now)
                                 : QCoreApplication::translate("RowTexts", "bookmark"));
    parts.append(host);
    if (page.addresses >= 2) {
        const int addresses = Texts::numerus(page.addresses);
        parts.append(QCoreApplication::translate("RowTexts", "%n pages", nullptr, addresses));
    }
    // A page never visited already reads "bookmark" in place of its age.
    if (page.visits > 0 && page.bookmarked)
        parts.append(QCoreApplication::translate("RowTexts", "bookmarked"));
    return parts.join(separator);
}

}
