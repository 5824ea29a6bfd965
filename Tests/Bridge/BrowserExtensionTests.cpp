/*
 * Checks how the browser extension is identified, found in a profile, offered to the user and
 * matched to a container. Browsers and profiles are built in memory, and real folders and files
 * are made in a test home only where installation is read from disk. Most tests are tables whose
 * rows differ from a working case in one detail, so a failing row points at the rule it breaks.
 * Identifiers can be replaced through the environment, which the whole process shares, so Variable
 * limits each replacement to a scope.
 */
#include "Bridge/BrowserExtension.h"
#include "Bridge/ProfileFields.h"
#include "Support/TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The order counts: the second id is the one in the store, and tests use it by its index.
const QStringList publishedIDs{"bgjomlapdfkcehinbmgoalfkpdcjenhi", "pdlcgmaoknbehfjipcalbgdnmeokfjha"};

// Sets an environment variable for one test.
struct Variable {
    // Keeps the pointer and not a copy, so the name must outlive the object, as a string literal
    // does. The destructor removes the variable and doesn't bring back an earlier value.
    const char* name;
    Variable(const char* variable, const QByteArray& value) : name(variable) { qputenv(name, value); }
    ~Variable() { qunsetenv(name); }
};

// Replaces whatever profiles the browser had, so the front one is the profile just set.
ProfilePtr onlyProfile(const BrowserPtr& browser, const QString& path) {
    browser->setProfiles({fields("Default", path)});
    return browser->profiles().front();
}

}

TEST(OlderVersion, ComparesDottedNumbersAndNeverAnswersForMalformedVersions) {
    const struct {
        const char* a;
        const char* b;
        bool older;
    } cases[] = {
        {"0.1.5", "0.1.6", true},   {"0.1", "0.1.0", false},    {"0.1.0", "0.1", false},
        {"0.1", "0.1.1", true},     {"0.2", "0.1.9", false},    {"1.10", "1.9", false},
        {"1.9", "1.10", true},      {"0.01.6", "0.1.7", true},  {"99999999999999999999", "100000000000000000000", true},
        {"0.1.5a", "0.1.6", false}, {"0.1.5", "0.1.6a", false}, {"0..5", "0.1.6", false},
        {"0.1.5", "0..6", false},   {"", "0.1.6", false},       {"0.1.5", "", false},
        {"-1", "0", false},         {" 1", "2", false},         {"0.1.6", "0.1.6", false},
    };
    // Parts compare as numbers, so 1.9 is older than 1.10, and a lacking part counts as zero,
    // which makes 0.1 equal to 0.1.0. The twenty-digit row exceeds 64 bits and must still compare
    // correctly. A malformed version on either side gives false, even where a lenient reading
    // would say older, as with -1 and 0.
    for (const auto& c : cases)
        EXPECT_EQ(BrowserExtension::olderVersion(c.a, c.b), c.older) << c.a << " than " << c.b;
    // Raising the minimum keeps this true; lowering it below 0.1.6 fails here.
    EXPECT_FALSE(BrowserExtension::olderVersion(BrowserExtension::minimumVersion, "0.1.6"));
}

TEST(ExtensionIdentifiers, ATestReplacesThemOnlyWithWellFormedOnes) {
    EXPECT_EQ(BrowserExtension::ids(), publishedIDs);
    EXPECT_EQ(BrowserExtension::storeID, publishedIDs[1]);
    EXPECT_EQ(BrowserExtension::storeURL(), "https://chromewebstore.google.com/detail/" + publishedIDs[1]);
    EXPECT_EQ(BrowserExtension::firefoxID(), "brevanto@quorvel.com");
    {
        // The letters a and p are the two ends of the range that extension ids use.
        Variable ids("BREVANTO_EXTENSION_IDS", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,pppppppppppppppppppppppppppppppp");
        Variable firefox("BREVANTO_FIREFOX_ID", "{0b7a1c9e-7f1d-4b2a-9c3e-5d6f7a8b9c0d}");
        EXPECT_EQ(BrowserExtension::ids(),
                  QStringList({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "pppppppppppppppppppppppppppppppp"}));
        EXPECT_EQ(BrowserExtension::firefoxID(), "{0b7a1c9e-7f1d-4b2a-9c3e-5d6f7a8b9c0d}");
        // The store id stays the published one while ids() is replaced, so the store address
        // doesn't follow the variable.
        EXPECT_EQ(BrowserExtension::storeID, publishedIDs[1]);
    }
    // One bad entry discards the whole list: the second row begins with a well-formed id, yet both
    // published ids come back. The trailing comma in the last row counts as an empty second entry.
    for (const char* given : {"", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,short", "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq",
                              "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,"}) {
        Variable ids("BREVANTO_EXTENSION_IDS", given);
        EXPECT_EQ(BrowserExtension::ids(), publishedIDs) << given;
    }
    // An unusable value falls back to the published id instead of leaving none.
    for (const char* given : {"", "a\"b@c", "x/y@z", "\n"}) {
        Variable firefox("BREVANTO_FIREFOX_ID", given);
        EXPECT_EQ(BrowserExtension::firefoxID(), "brevanto@quorvel.com") << given;
    }
}

TEST(ExtensionInstalled, ReadsEachFamilysOwnFiles) {
    TestHome home;
    const auto chrome = onlyProfile(
        Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, home.path()),
        home.makeFolder("chrome"));
    EXPECT_FALSE(BrowserExtension::has(*chrome));
    // An empty folder named after the id is enough for a Chromium profile; nothing inside it is
    // needed.
    home.makeFolder("chrome/Local Extension Settings/" + publishedIDs[1]);
    EXPECT_TRUE(BrowserExtension::has(*chrome));
    EXPECT_EQ(BrowserExtension::storeURL(*chrome), BrowserExtension::storeURL());

    const auto firefox = onlyProfile(
        Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox, home.path()),
        home.makeFolder("firefox"));
    EXPECT_EQ(BrowserExtension::storeURL(*firefox), std::nullopt);
    // The add-on under test comes second, after another that is active, so a reader that stops at
    // the first entry or ignores the id gives wrong answers.
    const auto addon = [](const QJsonValue& id, const QJsonValue& active) {
        return QJsonDocument(QJsonObject{{"addons",
                                          QJsonArray{QJsonObject{{"id", "other@example.com"}, {"active", true}},
                                                     QJsonObject{{"id", id}, {"active", active}}}}})
            .toJson();
    };
    const struct {
        QByteArray extensions;
        bool installed;
    } cases[] = {
        {addon("brevanto@quorvel.com", true), true},
        {addon("brevanto@quorvel.com", false), false},
        {addon("brevanto@quorvel.com", "true"), false},
        {addon("BREVANTO@quorvel.com", true), false},
        {R"({"addons": {"id": "brevanto@quorvel.com", "active": true}})", false},
        {R"({"addons": [)", false},
        {"", false},
    };
    // Only the exact id with a boolean true counts: the string "true" and an id in capitals do
    // not. An object in place of the array, JSON cut short and an empty file all read as not
    // installed.
    for (const auto& c : cases) {
        // The same profile object is asked after each rewrite, so the answer has to come from the
        // file as it is now.
        home.write("firefox/extensions.json", c.extensions);
        EXPECT_EQ(BrowserExtension::has(*firefox), c.installed) << c.extensions.constData();
    }

    const auto safari = onlyProfile(
        Browser::make("Safari", "com.apple.Safari", "/Applications/Safari.app", Family::safari, home.path()),
        home.makeFolder("Local Extension Settings/" + publishedIDs[0]));
    // The folder name that marks an installation in Chromium means nothing for Safari, even as
    // part of the profile's own path.
    EXPECT_FALSE(BrowserExtension::has(*safari));
}

TEST(ExtensionOffered, SafariNeedsMoreThanOneProfile) {
    const auto safari = Browser::make("Safari", "com.apple.Safari", "/Applications/Safari.app", Family::safari, "/x");
    safari->setProfiles({fields("Default")});
    // No list of browsers at all gives the same answer as a list whose Safari has a single
    // profile.
    EXPECT_FALSE(BrowserExtension::offeredInSafari(std::nullopt));
    EXPECT_FALSE(BrowserExtension::offeredInSafari(std::vector<BrowserPtr>{safari}));
    const auto twoProfiles =
        Browser::make("Safari", "com.apple.Safari", "/Applications/Safari.app", Family::safari, "/x");
    twoProfiles->setProfiles({fields("Default"), fields("A-B")});
    // The Safari with two profiles stands second, so looking at the first browser alone would give
    // false.
    EXPECT_TRUE(BrowserExtension::offeredInSafari(std::vector<BrowserPtr>{safari, twoProfiles}));

    const auto chrome =
        Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, "/x");
    EXPECT_TRUE(BrowserExtension::offered(*chrome));
    EXPECT_FALSE(BrowserExtension::offered(*safari));
    // Tests run outside a bundle, so there is no bundled add-on to offer.
    const auto firefox =
        Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox, "/x");
    EXPECT_FALSE(BrowserExtension::offered(*firefox));
}

TEST(ExtensionContainer, FindsTheContainerOfTheSameBrowserAndFolder) {
    const auto firefox =
        Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox, "/f");
    // The last argument is the container number; the first profile has none and stands for the
    // folder itself. Number 2 occurs in both /f/a and /f/b, so the number alone can't decide.
    firefox->setProfiles(
        {fields("a", "/f/a"), fields("a#1", "/f/a", 1), fields("b#2", "/f/b", 2), fields("a#2", "/f/a", 2)});
    const auto other =
        Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox, "/f");
    other->setProfiles({fields("a#3", "/f/a", 3)});
    const auto chrome =
        Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, "/c");
    chrome->setProfiles({fields("Default", "/f/a")});

    // Indexes 0 to 3 are the first browser's profiles in the order set above, and 4 is the other
    // browser's. Chrome's profile is left out of the list.
    std::vector<ProfilePtr> all = firefox->profiles();
    all.push_back(other->profiles().front());
    const ProfilePtr a = all[0];
    const struct {
        std::optional<qint64> number;
        ProfilePtr profile;
        ProfilePtr expected;
    } cases[] = {
        {2, a, all[3]},
        {1, a, all[1]},
        {std::nullopt, a, a},
        {5, a, a},
        {3, a, a},   // a container of another browser object with the same folder
        {2, chrome->profiles().front(), chrome->profiles().front()},
    };
    // A match needs the number, the folder and the browser object together. For 2 and a, the
    // search passes over b#2 at index 2, whose folder differs, and finds a#2 at index 3. Without a
    // match, as for 5, the given profile comes back unchanged, never null.
    for (const auto& c : cases)
        EXPECT_EQ(BrowserExtension::container(c.number, c.profile, all), c.expected)
            << c.number.value_or(-1) << " of " << qPrintable(c.profile->id());
}
