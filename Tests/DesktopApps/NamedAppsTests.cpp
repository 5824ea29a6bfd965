#include "DesktopApps/NamedApps.h"

#include <gtest/gtest.h>

using DesktopApps::Installed;
using DesktopApps::Named;

namespace {

Installed app(const QString& name, const QStringList& schemes, bool background = false) {
    return {{"com.example." + name.toLower().remove(' '), name, "/a/" + name + ".app"},
            schemes,
            {},
            "TEAM-" + name.left(2).toUpper(),
            background};
}

QStringList describe(const std::vector<Named>& pairs) {
    QStringList out;
    for (const Named& pair : pairs)
        out << pair.app.name + " → " + pair.site + " (" + pair.team.value_or("-") + ")";
    return out;
}

}

TEST(NamedApps, PairAppsWithSitesOfTheirWordsByExactFirstLabel) {
    const QSet<QString> sites{"slack.com", "figma.io",     "figma.com", "paypal.com", "pay.gov",    "zoom.us",
                              "go.dev",    "shop-app.com", "agent.io",  "codes.dev",  "visual.dev", "ab.cd"};
    const std::vector<Installed> installed{
        app("Slack", {"slack"}),
        app("Figma", {}),                                      // one label under two domains: both, in order
        app("Pay Pal", {}),                                    // first word and the name run together
        app("Video Call", {"zoom365"}),                        // a scheme without its trailing number
        app("Go", {"go"}),                                     // words of two characters never count
        app("Helper", {"shop-app", "shop.app", "shop+app"}),   // schemes of other characters give no word
        app("Agent", {"agent"}, true),                         // background-only apps are never named
        app("Visual Studio Codes", {}),                        // only whole words: not "codes"
        app("AB", {"ab"}),                                     // nor sites whose first label is short
    };
    EXPECT_EQ(describe(DesktopApps::named(installed, sites)),
              (QStringList{
                  "Slack → slack.com (TEAM-SL)",
                  "Figma → figma.com (TEAM-FI)",
                  "Figma → figma.io (TEAM-FI)",
                  "Pay Pal → pay.gov (TEAM-PA)",
                  "Pay Pal → paypal.com (TEAM-PA)",
                  "Video Call → zoom.us (TEAM-VI)",
                  "Visual Studio Codes → visual.dev (TEAM-VI)",
              }));
}

TEST(NamedApps, MatchWordsOfAnyScriptAndNothingWhenEitherSideIsEmpty) {
    const QSet<QString> sites{"café.fr", "zoom.us"};
    EXPECT_EQ(describe(DesktopApps::named({app("Café Olé", {})}, sites)), QStringList{"Café Olé → café.fr (TEAM-CA)"});
    EXPECT_TRUE(DesktopApps::named({}, sites).empty());
    EXPECT_TRUE(DesktopApps::named({app("Zoom", {"zoom"})}, {}).empty());
}
