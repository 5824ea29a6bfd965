/*
 * Checks how installed apps are discovered from bundles and desktop entries, and how the owner of
 * a scheme and the location of an identifier are looked up. A test writes its files under a
 * TestHome, points AppRegistry at the folders it made and only then asks, so the setup has to come
 * before the first lookup. Records are flattened into text lines, which lets one assertion compare
 * a whole scan. The last test puts hooks in front of the lookups and empties them again to get the
 * system's answers back.
 */
#include "DesktopApps/DesktopApps.h"
#include "Platform/AppRegistry.h"
#include "Platform/CodeSigning.h"
#include "Support/Bundles.h"
#include "Support/TestHome.h"

#include <QHash>

#include <gtest/gtest.h>

using DesktopApps::Installed;

namespace {

// The order is identifier, name, schemes, claimed domains, team and background, with a dash for
// whatever is empty or missing. An app with one scheme and nothing else reads "com.example.notes |
// Notes | notes | - | - | -".
QString describe(const Installed& record) {
    const auto list = [](const QStringList& items) { return items.isEmpty() ? QString("-") : items.join(','); };
    return QStringList{record.app.bundleID,  record.app.name,           list(record.schemes),
                       list(record.claimed), record.team.value_or("-"), record.background ? "background" : "-"}
        .join(" | ");
}

QStringList describe(const std::vector<Installed>& records) {
    QStringList out;
    for (const Installed& record : records)
        out << describe(record);
    return out;
}

// Signatures as a signed bundle would carry them, by bundle path, for as long as it lives.
class Signatures {
public:
    explicit Signatures(QHash<QString, QVariantMap> byBundle) {
        CodeSigning::setForTesting([byBundle](const QString& bundle) -> std::optional<QVariantMap> {
            // A bundle outside the map has no signature at all. Without this check value() would
            // return an empty map, which is a signature with nothing in it.
            if (!byBundle.contains(bundle))
                return std::nullopt;
            return byBundle.value(bundle);
        });
    }
    ~Signatures() { CodeSigning::setForTesting(); }
};

// Both parameters are QVariants, so a test can also pass a wrong type, such as a number for the
// team or a plain string where a list of domains belongs.
QVariantMap signature(const QVariant& team, const QVariant& domains) {
    return {{CodeSigning::teamKey, team},
            {CodeSigning::entitlementsKey, QVariantMap{{"com.apple.developer.associated-domains", domains}}}};
}
}

TEST(InstalledApps, AreFoundInAnApplicationsFolderAndOneSubFolderBelowIt) {
    TestHome home;
    const QString apps = home.makeFolder("Applications");
    const QString more = home.makeFolder("More Apps");
    const QString top = writeBundle(apps, "Top", "com.example.top", {"top"});
    const QString middle = writeBundle(apps + "/Utilities", "Middle", "com.example.middle", {"middle"});
    // Two folders below Applications, one level deeper than the scan goes, so this bundle must not
    // be found.
    writeBundle(apps + "/Utilities/Deeper", "Deep", "com.example.deep", {"deep"});
    const QString copy = writeBundle(more, "Top", "com.example.top", {"top"});
    AppRegistry::setFoldersForTesting(QStringList{apps, more, home.path() + "/missing"});

    // Results follow the order of the folders, and within the first folder the bundle at its top
    // comes before the one in Utilities.
    QStringList found;
    for (const Installed& record : DesktopApps::scan())
        found << record.app.url;
    // Two copies of one app are two apps; a folder that cannot be read adds nothing.
    EXPECT_EQ(found, (QStringList{top, middle, copy}));
}

TEST(InstalledApps, KeepTheirOwnSchemesAndTheirSignaturesDomainClaims) {
    TestHome home;
    const QString apps = home.makeFolder("Applications");
    AppRegistry::setFoldersForTesting(QStringList{apps});
    // The extra key sets the record's background flag; the app is still listed.
    writeBundle(apps, "Agent", "com.example.agent", {"agent"}, "1.0", {{"LSBackgroundOnly", true}});
    // Declaring the web schemes makes this a browser, which is left out entirely, although it also
    // has a scheme of its own and a signed domain claim.
    const QString browser = writeBundle(apps, "Browser", "com.example.browser", {"http", "HTTPS", "browser"});
    // Listed as Chat Tool: the .app in the middle of the name is dropped as well.
    writeBundle(apps, "Chat.app Tool", "com.example.chat", {"chat2"});
    // Yields no record, since it has only general schemes and claims no domain.
    writeBundle(apps, "Mail Helper", "com.example.mail", {"mailto", "FTP", "file", "http"});
    // One entry of its signed domain list is a number, which discards the whole list, the valid
    // entry included. With no scheme either, the app drops out.
    const QString mixed = writeBundle(apps, "Mixed", "com.example.mixed", {});
    // An empty identifier keeps the app out even though it declares a scheme.
    writeBundle(apps, "No Identifier", "", {"noid"});
    // Its signature has a number as team and a bare string as domains. Both are ignored, but the
    // app stays because of its scheme.
    const QString odd = writeBundle(apps, "Odd Team", "com.example.odd", {"odd"});
    // A string stands where the list of URL types belongs. It counts as no schemes and must not
    // upset the rest of the scan.
    writeBundle(apps, "Odd Types", "com.example.types", {}, "1.0", {{"CFBundleURLTypes", "odd"}});
    writeBundle(apps, "Plain", "com.example.plain", {});
    // Of the six signed entries, webcredentials is another service and two applinks entries have
    // no host. The other three lose their ?mode part and their capitals, and the repeated
    // shop.example.com is merged, which leaves *.example.com and shop.example.com.
    const QString shop = writeBundle(apps, "Shop", "com.example.shop", {});
    // Schemes are put in lower case before they are compared, so ZoomMtg and zoommtg become one
    // and MAILTO is dropped like mailto.
    writeBundle(apps, "Zoom", "com.example.zoom", {"ZoomMtg", "zoommtg", "MAILTO", "zoomus"});
    const Signatures signatures({
        {browser, signature("BROWSER01", QVariantList{"applinks:browser.example"})},
        {shop,
         signature("ABCDE12345",
                   QVariantList{"applinks:*.Example.COM?mode=developer", "webcredentials:example.com", "applinks:",
                                "applinks:?mode=developer", "applinks:Shop.Example.com", "applinks:shop.example.com"})},
        {odd, signature(42, "applinks:odd.example")},
        {mixed, signature("MIXED0001", QVariantList{"applinks:mixed.example", 7})},
    });

    // The records are expected in the order of the bundle names, whatever was written first.
    EXPECT_EQ(describe(DesktopApps::scan()),
              (QStringList{
                  "com.example.agent | Agent | agent | - | - | background",
                  "com.example.chat | Chat Tool | chat2 | - | - | -",
                  "com.example.odd | Odd Team | odd | - | - | -",
                  "com.example.shop | Shop | - | *.example.com,shop.example.com | ABCDE12345 | -",
                  "com.example.zoom | Zoom | zoommtg,zoomus | - | - | -",
              }));
}

TEST(InstalledApps, IncludeDesktopEntriesThatHandleASchemeAfterTheBundles) {
    TestHome home;
    const QString apps = home.makeFolder("Applications");
    AppRegistry::setFoldersForTesting(QStringList{apps});
    writeBundle(apps, "Notes", "com.example.notes", {"notes"});
    const QString run = home.program("bin/run");
    // The identifier of a desktop entry is its file name without .desktop, here us.zoom.Zoom, and
    // the scheme is what follows x-scheme-handler/.
    const QString zoom = home.write(".local/share/applications/us.zoom.Zoom.desktop",
                                    desktopEntry("Zoom", run + " %u", "x-scheme-handler/zoommtg;"));
    home.write(".local/share/applications/web.desktop", desktopEntry("Web", run + " %u"));
    // Handles a file type and no scheme, so it must stay out of the scan.
    home.write(".local/share/applications/viewer.desktop", desktopEntry("Viewer", run + " %f", "text/plain;"));

    const auto records = DesktopApps::scan();
    EXPECT_EQ(describe(records),
              (QStringList{
                  "com.example.notes | Notes | notes | - | - | -",
                  "us.zoom.Zoom | Zoom | zoommtg | - | - | -",
              }));
    // Stops the test on a wrong count, because records[1] below would read past the end of a
    // shorter list.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].app.url, zoom);
}

TEST(SchemeOwner, IsTheDefaultElseTheFirstAppThatDeclaresIt_NeverABrowser) {
    TestHome home;
    const QString apps = home.makeFolder("Applications");
    AppRegistry::setFoldersForTesting(QStringList{apps});
    const QString notes = writeBundle(apps, "Notes", "com.example.notes", {"notes"});
    // The https scheme marks it as a browser, which also rules it out as the owner of its private
    // scheme bundleweb.
    writeBundle(apps, "Browser", "com.example.browser", {"https", "bundleweb"});
    const QString run = home.program("bin/run");
    const QString entries = ".local/share/applications/";
    // Handles zoommtg too and sorts before other-zoom, so the zoommtg case shows that a chosen
    // default beats the first entry found.
    home.write(entries + "first-zoom.desktop", desktopEntry("First Zoom", run, "x-scheme-handler/zoommtg;"));
    const QString chosen =
        home.write(entries + "other-zoom.desktop", desktopEntry("Other Zoom", run, "x-scheme-handler/zoommtg;"));
    const QString chat = home.write(entries + "chat.desktop", desktopEntry("Chat", run, "x-scheme-handler/chat;"));
    home.write(entries + "web.desktop", desktopEntry("Web", run, "x-scheme-handler/https;x-scheme-handler/webapp;"));
    // No missing.desktop is ever written, so the lookup has to pass over it and take the next name
    // in the list.
    home.write(".config/mimeapps.list",
               "[Default Applications]\n"
               "x-scheme-handler/zoommtg=missing.desktop;other-zoom.desktop;\n"
               "x-scheme-handler/webapp=web.desktop\n");

    const struct {
        const char* scheme;
        std::optional<DesktopApp> owner;
    } cases[] = {
        {"zoommtg", DesktopApp{"other-zoom", "Other Zoom", chosen}},   // the first installed default
        {"chat", DesktopApp{"chat", "Chat", chat}},                    // no default: the first entry
        {"notes", DesktopApp{"com.example.notes", "Notes", notes}},    // no entry: the first bundle
        {"webapp", std::nullopt},                                      // the default is a browser
        {"bundleweb", std::nullopt},                                   // so is the bundle
        {"nothing", std::nullopt},
        {"not a scheme", std::nullopt},
    };
    // A scheme nobody declares and text that cannot be a scheme both give nullopt, the same answer
    // as for a scheme that only a browser handles.
    for (const auto& c : cases)
        EXPECT_EQ(DesktopApps::systemOwner(c.scheme), c.owner) << c.scheme;
}

TEST(AppLocation, IsTheBundleElseTheDesktopEntryOfTheIdentifier) {
    TestHome home;
    const QString apps = home.makeFolder("Applications");
    AppRegistry::setFoldersForTesting(QStringList{apps});
    const QString notes = writeBundle(apps, "Notes", "com.example.notes", {"notes"});
    const QString zoom = home.write(".local/share/applications/us.zoom.Zoom.desktop",
                                    desktopEntry("Zoom", home.program("bin/zoom"), "x-scheme-handler/zoommtg;"));

    // The identifier is looked up among the bundles and the desktop entries, and the answer is the
    // path of the bundle or of the entry file.
    EXPECT_EQ(DesktopApps::systemLocation("com.example.notes"), notes);
    EXPECT_EQ(DesktopApps::systemLocation("us.zoom.Zoom"), zoom);
    EXPECT_EQ(DesktopApps::systemLocation("com.example.none"), std::nullopt);
    // An empty identifier matches nothing, just like an unknown one.
    EXPECT_EQ(DesktopApps::systemLocation(""), std::nullopt);
}

TEST(DesktopAppHooks, StandInForTheSystemUntilEmptied) {
    TestHome home;
    const QString apps = home.makeFolder("Applications");
    AppRegistry::setFoldersForTesting(QStringList{apps});
    const QString notes = writeBundle(apps, "Notes", "com.example.notes", {"notes"});
    const DesktopApp madeUp{"com.example.made", "Made Up", "/nowhere/Made Up.app"};

    // The hooks capture the local madeUp by reference, so they must be emptied before this test
    // ends; otherwise later lookups would read a destroyed object.
    DesktopApps::setInstalled([&] { return std::vector<Installed>{{madeUp, {"made"}, {}, std::nullopt, false}}; });
    DesktopApps::setOwner([&](const QString&) { return madeUp; });
    DesktopApps::setLocate([&](const QString&) { return madeUp.url; });
    // The real Notes bundle is on disk and is asked for by its own scheme and identifier, yet the
    // made-up app is the answer: a hook replaces the system lookup and adds nothing to it.
    EXPECT_EQ(describe(DesktopApps::installed()), QStringList{"com.example.made | Made Up | made | - | - | -"});
    EXPECT_EQ(DesktopApps::owner("notes"), madeUp);
    EXPECT_EQ(DesktopApps::locate("com.example.notes"), madeUp.url);

    // An empty function removes a hook, after which the same three questions reach the real Notes
    // bundle.
    DesktopApps::setInstalled({});
    DesktopApps::setOwner({});
    DesktopApps::setLocate({});
    EXPECT_EQ(describe(DesktopApps::installed()), QStringList{"com.example.notes | Notes | notes | - | - | -"});
    EXPECT_EQ(DesktopApps::owner("notes"), (DesktopApp{"com.example.notes", "Notes", notes}));
    EXPECT_EQ(DesktopApps::locate("com.example.notes"), notes);
}
