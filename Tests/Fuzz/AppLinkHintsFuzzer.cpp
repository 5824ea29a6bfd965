#include "Fuzz/FuzzTarget.h"

#include "Base/Text.h"
#include "Base/Url.h"
#include "DesktopApps/AppLinks.h"

#include <QSet>

// The bytes as a page whose app links are read, and their first two lines as a page address and
// an app link to learn from: a rule learned from a page without a query gives its link back.
FUZZ_TARGET(AppLinkHints) {
    const QString text = fuzzText(bytes);
    const QStringList named = AppLinks::named(text, std::chrono::steady_clock::now() + std::chrono::seconds(1));
    fuzzCheck(QSet<QString>(named.begin(), named.end()).size() == named.size(), "each app link once");
    for (const QString& link : named) {
        const auto url = Url::parse(link);
        fuzzCheck(url && url->scheme(), "an app link has a scheme");
        const QString scheme = Text::lower(*url->scheme());
        fuzzCheck(scheme != u"http" && scheme != u"https" && scheme != u"file", "no web or file link");
    }

    const QStringList lines = text.split(u'\n');
    if (lines.size() < 2)
        return;
    const DesktopApp app{QStringLiteral("com.example.App"), QStringLiteral("App"), QString()};
    const auto rule = AppLinks::learn(lines[0], lines[1], app, 1, std::nullopt);
    if (!rule)
        return;
    const auto found = AppLinks::link(lines[0], {*rule});
    if (!lines[0].contains(u'?'))
        fuzzCheck(found && found->link == lines[1], "a rule gives back the link it was learned from");
    for (const AppLinks::Sibling& sibling : AppLinks::siblings(
             lines[0], lines[1],
             SiteApp{{}, {}, {QStringLiteral("/*/*"), QStringLiteral("/album/*"), QStringLiteral("/track/*")}, {}, {}}))
        fuzzCheck(Url::parse(sibling.page).has_value(), "a sibling page parses");
}
