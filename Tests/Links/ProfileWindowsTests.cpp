/*
 * Checks which browser window is brought forward for a profile, using a fake window system and a
 * temporary browser directory instead of a real desktop. A test writes profile names to disk,
 * installs the fake, fills its window list, then calls Opener and compares the recorded actions,
 * order included. The fake must be in place before Opener is called, and its record is cleared
 * between checks that share it.
 */
#include "Links/ProfileWindows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A window system that shows one application's windows and records what is done to them.
struct RecordingWindows : WindowSystem::System {
    bool isTrusted = true;
    std::vector<WindowSystem::Window> shown;
    QStringList done;

    bool trusted() override { return isTrusted; }
    std::optional<qint64> application(const QString& bundleID) override {
        // Only this bundle counts as running, with process 42; another ID gives nullopt.
        return bundleID == "com.google.Chrome" ? std::optional<qint64>(42) : std::nullopt;
    }
    std::optional<std::vector<WindowSystem::Window>> windows(qint64 pid) override {
        // An unknown process gives nullopt, which differs from a known process with an empty list.
        return pid == 42 ? std::optional(shown) : std::nullopt;
    }
    bool setMinimised(qint64, qint64 window, bool minimised) override {
        // The flag is recorded as a digit, so restoring window 3 reads "minimised 3 0".
        done << QString("minimised %1 %2").arg(window).arg(minimised);
        return true;
    }
    bool raise(qint64, qint64 window) override {
        done << QString("raise %1").arg(window);
        return true;
    }
    bool makeMain(qint64, qint64 window) override {
        done << QString("main %1").arg(window);
        return true;
    }
    bool activate(const QString& bundleID) override {
        done << "activate " + bundleID;
        return true;
    }
};

// Swaps the fake in for one scope; the destructor resets it even when a test returns early, so
// later tests don't inherit it.
struct Installed {
    std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
    Installed() { WindowSystem::setForTesting(windows); }
    ~Installed() { WindowSystem::setForTesting(); }
};

const QString std_ = WindowSystem::standardWindow;

// A Chrome whose profiles carry these names in its window titles.
BrowserPtr chrome(const QTemporaryDir& root, const QStringList& ids, const QByteArray& infoCache,
                  Family family = Family::chromium) {
    auto browser = Browser::make("Chrome", "com.google.Chrome", "", family, root.path());
    QFile state(root.path() + "/Local State");
    EXPECT_TRUE(state.open(QIODevice::WriteOnly));
    // infoCache is spliced in unquoted, so it must be a JSON object: "{}" yields
    // {"profile":{"info_cache":{}}}.
    state.write(R"({"profile":{"info_cache":)" + infoCache + "}}");
    std::vector<Browser::ProfileFields> fields;
    // The ID fills both leading fields and the directory name, so a name such as "Work" can come
    // only from Local State.
    for (const QString& id : ids)
        fields.push_back({id, id, "", "", root.path() + "/" + id, std::nullopt, std::nullopt});
    browser->setProfiles(fields);
    return browser;
}

}

TEST(ProfileWindows, ChromiumWindowFoundByTitleName) {
    QTemporaryDir root;
    const auto browser =
        chrome(root, {"Default", "Profile 1"}, R"({"Default":{"name":"Work"},"Profile 1":{"name":"Home"}})");
    Installed installed;
    // Window 1 has the right ending but is a dialog, and window 2 belongs to the other profile,
    // which leaves 3.
    installed.windows->shown = {
        {1, "AXDialog", "Settings – Work", false}, {2, std_, "Inbox – Home", false}, {3, std_, "Inbox – Work", true}};
    EXPECT_TRUE(Opener::raiseOpenWindow(*browser->profiles()[0]));
    EXPECT_EQ(installed.windows->done,
              QStringList({"minimised 3 0", "raise 3", "main 3", "activate com.google.Chrome"}));

    installed.windows->done.clear();
    installed.windows->shown = {{2, std_, "Inbox – Home", false}, {4, std_, "", false}, {5, std_, "Work", false}};
    EXPECT_FALSE(Opener::raiseOpenWindow(*browser->profiles()[0]));   // no title ends in " – Work"
    // Window 2 would match "Home", so the missing permission alone causes this refusal.
    installed.windows->isTrusted = false;
    EXPECT_FALSE(Opener::raiseOpenWindow(*browser->profiles()[1]));   // without the permission
    EXPECT_TRUE(installed.windows->done.isEmpty());
}

TEST(ProfileWindows, ChromiumNamesThatCannotBeTold) {
    const struct {
        const char* what;
        QByteArray infoCache;
    } cases[] = {
        {"shared name", R"({"Default":{"name":"Work"},"Profile 1":{"name":"Work"}})"},
        {"no entry", R"({"Profile 1":{"name":"Home"}})"},
        {"no table", "{}"},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        const auto browser = chrome(root, {"Default", "Profile 1"}, c.infoCache);
        Installed installed;
        // The title ends in " – Work", yet no case ties that name to Default alone.
        installed.windows->shown = {{3, std_, "Inbox – Work", false}};
        EXPECT_FALSE(Opener::raiseOpenWindow(*browser->profiles()[0])) << c.what;
        EXPECT_TRUE(installed.windows->done.isEmpty()) << c.what;
    }
}

TEST(ProfileWindows, SingleProfileAndOtherBrowsers) {
    QTemporaryDir root;
    Installed installed;
    installed.windows->shown = {{1, "AXFloatingWindow", "", false}, {2, std_, "Anything", false}};
    // With one profile, no name is needed: window 2 is chosen despite its unrelated title.
    const auto single = chrome(root, {"Default"}, "{}");
    EXPECT_TRUE(Opener::raiseOpenWindow(*single->profiles()[0]));
    EXPECT_EQ(installed.windows->done.first(), "minimised 2 0");
    // The floating window is filtered out, leaving one of two.
    EXPECT_EQ(Opener::axWindows(42)->size(), 1u);
    EXPECT_FALSE(Opener::axWindows(7));
    EXPECT_TRUE(Opener::isRunning("com.google.Chrome"));
    EXPECT_FALSE(Opener::isRunning("org.mozilla.firefox"));

    QTemporaryDir safariRoot;
    // The bundle ID and windows stay the same, so only the family can change the outcome.
    const auto safari = chrome(safariRoot, {"Default"}, "{}", Family::safari);
    installed.windows->done.clear();
    EXPECT_FALSE(Opener::raiseOpenWindow(*safari->profiles()[0]));
    EXPECT_TRUE(installed.windows->done.isEmpty());
}
