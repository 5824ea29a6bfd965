/*
 * Checks the functions that turn link data into the rows and sentences of the links settings,
 * using plain values and no window. The sentence tests build rows or profiles by hand and compare
 * the full wording, so a changed text in LinksRows must be changed here too. The merge test sends
 * four kinds of input through desktopRows and compares the finished list, with app lookups
 * overridden so that the result does not depend on installed apps.
 */
#include "DesktopApps/DesktopApps.h"
#include "Interface/Settings/LinksRows.h"

#include <gtest/gtest.h>

using LinksRows::DesktopRow;

namespace {

// Makes a link whose path is one literal word: host "zoom.us" with segment "j" is later shown as
// "zoom.us/j".
AppLink learned(const QString& app, const QString& name, const QString& host, const QString& segment) {
    AppLink link;
    link.app = app;
    link.appName = name;
    link.host = host;
    PathPiece piece;
    piece.value = PathPiece::Word{segment};
    link.path = {piece};
    return link;
}

// Wraps a single profile in a browser of the given family, since the texts under test depend on
// the family and not on the profile.
ProfilePtr profileOf(const QString& name, const QString& bundleID, Family family) {
    BrowserPtr browser = Browser::make(name, bundleID, "", family, "/x/" + name);
    browser->setProfiles({{"P", "P", "", "", "/x/" + name + "/P", {}, {}}});
    return browser->profiles().front();
}

class DesktopRowsTest : public ::testing::Test {
protected:
    // The overrides are global, so left in place they would also answer in tests that run later.
    void TearDown() override {
        DesktopApps::setLocate({});
        DesktopApps::setOwner({});
    }
};

}

TEST(LinksRows, ListedNamesTwoThenCountsTheRest) {
    // Two names are written out and the rest counted: four items leave 4 - 2 = 2, hence "(and 2
    // more)".
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a and b"},
        {{"a", "b", "c"}, "a and b (and 1 more)"},
        {{"a", "b", "c", "d"}, "a and b (and 2 more)"},
    };
    for (const auto& [items, text] : cases)
        EXPECT_EQ(LinksRows::listed(items), text) << items.join(",").toStdString();
}

TEST(LinksRows, DescriptionsOfShapesPagesClaimsAndAllowedHosts) {
    // Shapes, claims and pages are all filled to show which one wins. The claim "*.zoom.us" is
    // printed without its wildcard, as "zoom.us".
    DesktopRow zoom{"us.zoom.xos", "Zoom", {"zoom.us/j/…"}, {}, {"*.zoom.us"}, {"/j/…"}, true};
    // Shapes win over pages; the claim adds its sentence.
    EXPECT_EQ(LinksRows::desc(zoom),
              "Links like zoom.us/j/… open in Zoom. Links on zoom.us open in Zoom when the site "
              "says the app takes them.");
    // With shapes and claims gone, the pages are what is left to describe the row.
    zoom.shapes.clear();
    zoom.claimed.clear();
    EXPECT_EQ(LinksRows::desc(zoom),
              "Its site says its app opens pages like /j/…. Once one of them opens Zoom from "
              "your browser, links like it go straight to the app.");
    // A row that is not exact speaks of the site's "apps" in the plural, as the site's statement
    // is not tied to this one app.
    zoom.exact = false;
    EXPECT_TRUE(LinksRows::desc(zoom).startsWith("Its site says its apps open pages like /j/…."));

    // Equal shapes are not merged at this stage: both "m.io/…" entries are named, and the other
    // two of the four are counted.
    const DesktopRow twice{"a", "Meet", {"m.io/…", "m.io/…", "m.io/x", "m.io/y"}, {}, {}, {}, false};
    EXPECT_EQ(LinksRows::desc(twice), "Links like m.io/… and m.io/… (and 2 more) open in Meet.");

    const DesktopRow allowed{"b", "Slack", {}, {"a.com", "b.com"}, {}, {}, false};
    EXPECT_EQ(LinksRows::allowedDesc(allowed),
              "Your browser opens it from a.com, b.com without asking. Once a page "
              "there opens Slack again, its links can go straight to the app.");
}

TEST_F(DesktopRowsTest, FourPassesMergeByAppAndSortByNameIgnoringCase) {
    // "gone.app" cannot be located, so its learned link must not produce a row.
    DesktopApps::setLocate([](const QString& id) -> std::optional<QString> {
        return id == "gone.app" ? std::nullopt : std::optional<QString>("/Applications/" + id);
    });
    // Maps a link scheme to the app that handles it. "other" and "bare" have no owner, so the
    // hosts allowed for them lead to no row.
    DesktopApps::setOwner([](const QString& scheme) -> std::optional<DesktopApp> {
        if (scheme == "slack")
            return DesktopApp{"com.slack", "Slack", ""};
        if (scheme == "zoommtg")
            return DesktopApp{"us.zoom", "Zoom", ""};
        return std::nullopt;
    });
    LinksRows::DesktopInputs inputs;
    // Zoom is learned twice, "j" before "a". The two links end up in one row, with the shapes
    // sorted as "zoom.us/a", "zoom.us/j".
    inputs.appLinks = {learned("us.zoom", "Zoom", "zoom.us", "j"), learned("gone.app", "Gone", "g.com", "x"),
                       learned("us.zoom", "Zoom", "zoom.us", "a")};
    SiteApp site;
    site.host = "figma.com";
    site.include = {"/file/*"};
    // The site names com.figma alone. Figma's row comes out exact, while Zoom, given the same site
    // below, gets the page but is not exact.
    site.apps = {"com.figma"};
    // This site has no page patterns, so its app gets no row.
    SiteApp empty;
    empty.host = "none.com";
    inputs.verified = {{DesktopApp{"com.figma", "Figma", ""}, site},
                       {DesktopApp{"us.zoom", "Zoom", ""}, site},
                       {DesktopApp{"x.none", "None", ""}, empty}};
    // "*.zoom.us" and "zoom.us" collapse into one entry; "app.zoom.us" stays separate and sorts
    // first.
    inputs.claims = {{DesktopApp{"us.zoom", "Zoom", ""}, {"*.zoom.us", "zoom.us", "app.zoom.us"}},
                     {DesktopApp{"md.obsidian", "obsidian", ""}, {"obsidian.md"}}};
    // The "*" entry is dropped and the hosts are sorted, which leaves "a.com", "b.com" for Slack.
    // Zoom's row does not list "x.com".
    inputs.appsAllowed = {
        {"slack", {"*", "b.com", "a.com"}}, {"zoommtg", {"x.com"}}, {"other", {"c.com"}}, {"bare", {"*"}}};

    const std::vector<DesktopRow> rows = LinksRows::desktopRows(inputs);
    // Ignoring case puts "obsidian" between "Figma" and "Slack"; a plain comparison would place it
    // after "Zoom".
    const std::vector<DesktopRow> expected = {
        {"com.figma", "Figma", {}, {}, {}, {"figma.com/file/…"}, true},
        {"md.obsidian", "obsidian", {}, {}, {"obsidian.md"}, {}, false},
        {"com.slack", "Slack", {}, {"a.com", "b.com"}, {}, {}, false},
        {"us.zoom", "Zoom", {"zoom.us/a", "zoom.us/j"}, {}, {"app.zoom.us", "zoom.us"}, {"figma.com/file/…"}, false},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(LinksRows::desktopRows({}).empty());
}

TEST(LinksRows, ControlChromeFromThePermissionsOfRunningBrowsers) {
    using P = Opener::ScriptPermission;
    // Each case gives the permissions, then mayRaise, then denied. Raising needs at least one
    // browser and permission from each, so an empty list gives false; a single denial is enough
    // for denied.
    const std::vector<std::tuple<QList<P>, bool, bool>> cases = {
        {{}, false, false},
        {{P::allowed, P::notAsked}, false, false},
        {{P::allowed, P::denied}, false, true},
        {{P::allowed, P::allowed}, true, false},
        {{P::notRunning}, false, false},
    };
    for (const auto& [permissions, mayRaise, denied] : cases) {
        const LinksRows::Control control = LinksRows::control(permissions);
        EXPECT_EQ(control.mayRaise, mayRaise);
        EXPECT_EQ(control.denied, denied);
    }
}

TEST(LinksRows, ExtensionBrowsersAndNote) {
    const ProfilePtr chrome = profileOf("Chrome", "com.google.Chrome", Family::chromium);
    const ProfilePtr firefox = profileOf("Firefox", "org.mozilla.firefox", Family::firefox);
    // The flag adds Safari at the end. A Chromium profile also brings the words about other
    // Chromium browsers, and with nothing to name the text falls back to "your browser".
    EXPECT_EQ(LinksRows::extensionBrowsers({chrome, firefox}, true),
              "Chrome (or another Chromium browser), Firefox or Safari");
    EXPECT_EQ(LinksRows::extensionBrowsers({chrome}, true), "Chrome (or another Chromium browser) or Safari");
    EXPECT_EQ(LinksRows::extensionBrowsers({firefox}, false), "Firefox");
    EXPECT_EQ(LinksRows::extensionBrowsers({}, true), "Safari");
    EXPECT_EQ(LinksRows::extensionBrowsers({}, false), "your browser");

    // An empty list means that no profile still lacks the extension. The menu hint is added only
    // when a Chromium profile is in the list.
    EXPECT_EQ(LinksRows::extensionNote({}), "Added in every profile.");
    EXPECT_EQ(LinksRows::extensionNote({firefox}), "Links move only from a profile that has it.");
    EXPECT_EQ(LinksRows::extensionNote({firefox, chrome}),
              "Links move only from a profile that has it. Chrome, Edge and Brave also offer it in their menu: click "
              "“New extension added”, then Enable.");
}
