/*
 * Pins the texts that identify a profile and the lifetime it shares with its browser. Each browser
 * is built with Browser::make and filled through setProfiles, and the profiles are then read back
 * from it. Keys join the browser's identifier and the profile's id; relative keys drop the data
 * folder so that they do not depend on the home.
 */
#include "BrowserData/Profile.h"

#include <gtest/gtest.h>

#include <memory>

// The values must survive the round trip, and reading them is strict: another case, an empty text
// or a trailing space gives no family.
TEST(Family, RawValuesAreExactAndCaseSensitive) {
    for (Family family : {Family::chromium, Family::firefox, Family::safari})
        EXPECT_EQ(familyFromRaw(rawValue(family)), family);
    EXPECT_EQ(rawValue(Family::firefox), QStringLiteral("firefox"));
    for (const char* text : {"Chromium", "SAFARI", "", "firefox "})
        EXPECT_FALSE(familyFromRaw(QString::fromLatin1(text))) << text;
}

namespace {

// Both profiles lie in one folder. The container is told apart by "#2" at the end of its id and by
// the number in its last field.
BrowserPtr firefoxWithContainer(const QString& folder) {
    auto browser = Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox,
                                 "/home/u/Library/Application Support/Firefox");
    browser->setProfiles({
        {folder, "default", "", "", folder, std::nullopt, std::nullopt},
        {folder + "#2", "Work container", "", "", folder, std::nullopt, 2},
    });
    return browser;
}

}

TEST(Profile, LabelAndKeyNameTheBrowserAndTheProfile) {
    const QString folder = "/home/u/Library/Application Support/Firefox/Profiles/abc.default";
    const auto profiles = firefoxWithContainer(folder)->profiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[1]->key(), "org.mozilla.firefox|" + folder + "#2");
    EXPECT_EQ(profiles[1]->label(), QStringLiteral("Firefox \u00B7 Work container"));
    EXPECT_EQ(profiles[1]->container(), 2);
    EXPECT_FALSE(profiles[0]->container());
}

// The relative key is the same for the same profile under any home, and stays the key where the
// profile's folder does not lie in its browser's.
TEST(Profile, TheRelativeKeyIsTheSameWhereverTheHomeLies) {
    // Returns a text, so nothing refers to the browser once the lambda ends.
    const auto under = [](const QString& home, const QString& id) {
        auto browser = Browser::make("Firefox", "org.mozilla.firefox", "/Applications/Firefox.app", Family::firefox,
                                     home + "/.mozilla/firefox");
        browser->setProfiles({{id, "default", "", "", id, std::nullopt, std::nullopt}});
        return browser->profiles().front()->relativeKey();
    };
    const struct {
        QString home;
        QString id;
        QString relative;
    } cases[] = {
        {"/tmp/a", "/tmp/a/.mozilla/firefox/x1.default", "org.mozilla.firefox|x1.default"},
        {"/var/tmp/much/longer", "/var/tmp/much/longer/.mozilla/firefox/x1.default", "org.mozilla.firefox|x1.default"},
        {"/tmp/a", "/tmp/a/.mozilla/firefox/x1.default#2", "org.mozilla.firefox|x1.default#2"},
        // Elsewhere (an absolute Path in profiles.ini), or only a name that begins alike: the key.
        {"/tmp/a", "/srv/profiles/x1", "org.mozilla.firefox|/srv/profiles/x1"},
        {"/tmp/a", "/tmp/a/.mozilla/firefoxes/x1", "org.mozilla.firefox|/tmp/a/.mozilla/firefoxes/x1"},
        {"/tmp/a", "/tmp/a/.mozilla/firefox", "org.mozilla.firefox|/tmp/a/.mozilla/firefox"},
    };
    // In the first case "/tmp/a/.mozilla/firefox/" is cut from the id and "x1.default" remains.
    // The last id is the data folder itself, where nothing would remain, so the full key is kept.
    for (const auto& c : cases)
        EXPECT_EQ(under(c.home, c.id), c.relative) << c.id.toStdString();

    // A Chromium id is the folder's name and no path, so there is nothing to cut.
    auto chrome = Browser::make("Chrome", "com.google.Chrome", "/Applications/Chrome.app", Family::chromium, "/c");
    chrome->setProfiles({{"Profile 1", "Work", "", "", "/c/Profile 1", std::nullopt, std::nullopt}});
    EXPECT_EQ(chrome->profiles().front()->relativeKey(), chrome->profiles().front()->key());
}

TEST(Profile, IdentityIsTheObjectNotTheKey) {
    const QString folder = "/p/abc.default";
    // The browser is a temporary here; the profiles keep it alive, which is why browser() can
    // still be asked below.
    const auto first = firefoxWithContainer(folder)->profiles();
    const auto second = firefoxWithContainer(folder)->profiles();
    EXPECT_EQ(first[0]->key(), second[0]->key());
    EXPECT_NE(first[0], second[0]);
    // The same browser hands out the same objects every time it is asked.
    EXPECT_EQ(first[0], first[0]->browser().profiles()[0]);
}

// The browser hands out its profiles and a profile leads back to its browser, so two strong
// references stored in each other would free neither. The weak pointer shows that the one held
// profile keeps the browser and that releasing it ends both.
TEST(Profile, HoldingAProfileKeepsItsBrowserAndLettingGoFreesBoth) {
    std::weak_ptr<Browser> watch;
    ProfilePtr kept;
    {
        auto browser = firefoxWithContainer("/p/x");
        watch = browser;
        kept = browser->profiles()[1];
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(kept->browser().name(), "Firefox");
    kept.reset();
    EXPECT_TRUE(watch.expired());
}
