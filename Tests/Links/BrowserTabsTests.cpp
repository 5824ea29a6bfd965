/*
 * Checks how tabs are found, raised and closed through AppleScript, without running a script or
 * touching a real browser. Substitutes for the script host, the permission check, the process
 * runner, the window system and the main queue record the calls and give prepared answers, while
 * temporary folders play the browser's session files. The tests pin down the script texts first,
 * then how answers are read, then the conditions that must hold before a script is sent. The
 * substitutes and the simulation root are global state, so each test has to put them back before
 * the next one starts.
 */
#include "Links/BrowserTabs.h"

#include "BrowserData/SimulationSwitch.h"
#include "Platform/AppleEventsPermission.h"
#include "Platform/MainQueue.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ScriptHost.h"
#include "Platform/WindowSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Records every script text and answers from a list of answers (then "not available").
struct RecordingHost {
    // Holds the texts as the host received them, including the timeout wrapper.
    QStringList scripts;
    std::vector<ScriptHost::Answer> answers;

    // The installed function keeps a pointer to this object, so the recorder must stay where it
    // was built and must not be copied or moved while in use.
    RecordingHost() {
        ScriptHost::setForTesting([this](const QString& source) -> ScriptHost::Answer {
            // Recorded before the answer is chosen, so a script that fails still counts as sent.
            scripts << source;
            if (answers.empty())
                return ScriptHost::Error{ScriptHost::notAvailable, "none"};
            // The answer is copied out first, because erasing the element destroys it.
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    // Takes the function out before the object it points to is gone.
    ~RecordingHost() { ScriptHost::setForTesting(); }
};

// Gives the same status to each permission check during its lifetime and takes itself out at the
// end, like the recorder above.
struct Permission {
    int answer;
    QStringList asked;   // "id" or "id (asking)"
    explicit Permission(int value) : answer(value) {
        AppleEventsPermission::setForTesting([this](const QString& id, bool askUser) {
            // The suffix lets a test prove that a check was silent: a call that may prompt the
            // user leaves a different entry.
            asked << (askUser ? id + " (asking)" : id);
            return answer;
        });
    }
    ~Permission() { AppleEventsPermission::setForTesting(); }
};

const QString wrappedStart = "with timeout of 3 seconds\n";
const QString wrappedEnd = "\nend timeout";

// Cuts the wrapper off so that the rest can be compared with the plain script text. For "return
// true" the whole is 49 characters, the start 26 and the end 12, which leaves 11. A missing
// wrapper is reported, but the cut is still made and the test goes on.
QString unwrapped(const QString& script) {
    EXPECT_TRUE(script.startsWith(wrappedStart) && script.endsWith(wrappedEnd)) << script.toStdString();
    return script.mid(wrappedStart.size(), script.size() - wrappedStart.size() - wrappedEnd.size());
}

// A Chromium browser whose profiles' newest session files hold the given texts.
struct ChromeWithSessions {
    // Deleted with its contents when the object goes, so profiles must not be used for session
    // lookups after that.
    QTemporaryDir root;
    BrowserPtr browser;

    // The text at position i becomes the session of "Profile i". Passing another family keeps the
    // same files and bundle id, so a test can show that the family alone decides.
    ChromeWithSessions(const QStringList& sessions, Family family = Family::chromium) {
        browser = Browser::make("Chrome", "com.google.Chrome", "", family, root.path());
        std::vector<Browser::ProfileFields> fields;
        for (qsizetype i = 0; i < sessions.size(); ++i) {
            const QString path = root.path() + "/Profile " + QString::number(i);
            QDir().mkpath(path + "/Sessions");
            // The one file in the folder, so it is also the newest. It closes at the end of each
            // round, which puts the bytes on disk before a test reads them.
            QFile file(path + "/Sessions/Session_13399999999999999");
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(sessions[i].toUtf8());
            fields.push_back({"Profile " + QString::number(i), "P", "", "", path, std::nullopt, std::nullopt});
        }
        browser->setProfiles(fields);
    }
    ProfilePtr profile(int i) const { return browser->profiles()[std::size_t(i)]; }
};

}

// A value is placed between double quotes in a script, so quotes and backslashes get a backslash
// of their own: the two characters \" become the four \\\". Line breaks and tabs turn into
// escapes, while the other control characters here each become U+FFFD. The last row would end the
// literal and run a command if its quotes were left bare.
TEST(BrowserTabs, ScriptQuoted) {
    const struct {
        QString value, quoted;
    } cases[] = {
        {"https://a.example/?q=1", "https://a.example/?q=1"},
        {R"(a"b)", R"(a\"b)"},
        {R"(a\b)", R"(a\\b)"},
        {R"(\")", R"(\\\")"},
        {"a\rb\nc\td", R"(a\rb\nc\td)"},
        {QString("a") + QChar(0) + QChar(0x1b) + QChar(0x7f) + "b",
         QString("a") + QChar(0xfffd) + QChar(0xfffd) + QChar(0xfffd) + "b"},
        {"é 東京", "é 東京"},
        {"\" & (do shell script \"x\") & \"", R"(\" & (do shell script \"x\") & \")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Opener::scriptQuoted(c.value), c.quoted) << c.value.toStdString();
}

TEST(BrowserTabs, ScriptTexts) {
    // Holds quotes and a backslash, so the expected texts also show that links are quoted where
    // they enter a script.
    const QString link = R"(https://a.example/"q"\x)";
    const QString id = "com.google.Chrome";
    // The order of the list, address then window id then tab id, is what the reader of the answer
    // relies on.
    EXPECT_EQ(Opener::Scripts::frontTab(id), R"(tell application id "com.google.Chrome"
    set w to front window
    set t to active tab of w
    return {URL of t, id of w, id of t}
end tell)");
    // Tabs are counted by hand because the active tab is set by its position, starting at 1.
    // Addresses must match in full, and the final false is reached when no window shows the link.
    EXPECT_EQ(Opener::Scripts::switchToTab(id, link), R"(tell application id "com.google.Chrome"
    repeat with w in windows
        set i to 0
        repeat with t in tabs of w
            set i to i + 1
            if URL of t is "https://a.example/\"q\"\\x" then
                set active tab index of w to i
                set index of w to 1
                activate
                return true
            end if
        end repeat
    end repeat
end tell
return false)");
    // Two passes over the active tabs: an exact match in any window wins before a window that
    // merely contains the host is considered. An empty host skips the second pass.
    EXPECT_EQ(Opener::Scripts::raiseWindow(id, link, "a.example"), R"(tell application id "com.google.Chrome"
    repeat with w in windows
        if URL of active tab of w is "https://a.example/\"q\"\\x" then
            set index of w to 1
            return true
        end if
    end repeat
    if "a.example" is not "" then
        repeat with w in windows
            if URL of active tab of w contains "a.example" then
                set index of w to 1
                return true
            end if
        end repeat
    end if
end tell
return false)");
    // The address is compared again just before closing, so a tab that has moved on stays open.
    // The try block turns a vanished tab or window into false instead of an error. Ids go in as
    // written, even a negative one.
    EXPECT_EQ(Opener::Scripts::closeTab(id, {link, 17, -2}), R"(tell application id "com.google.Chrome"
    try
        set t to tab id -2 of window id 17
        if URL of t is "https://a.example/\"q\"\\x" then
            close t
            return true
        end if
    end try
end tell
return false)");
    // The bundle id is quoted like a link, as its inner quote shows.
    EXPECT_EQ(Opener::Scripts::sendOn(R"(com.x"y)", "http://127.0.0.1:9/add-extension-1"),
              R"(tell application id "com.x\"y"
    repeat with w in windows
        set n to 0
        repeat with t in tabs of w
            set n to n + 1
            if URL of t is "http://127.0.0.1:9/add-extension-1" then
                set URL of t to "chrome://extensions/"
                set active tab index of w to n
                set index of w to 1
                return true
            end if
        end repeat
    end repeat
end tell
return false)");
}

// The answer must be a boolean that is true. QVariant::toBool would also accept the text "true"
// and the number 1, so the type has to be checked before the value.
TEST(BrowserTabs, RunnerIsTrueOnlyForTrue) {
    const struct {
        ScriptHost::Answer answer;
        bool result;
    } cases[] = {
        {QVariant(true), true},
        {QVariant(false), false},
        {ScriptHost::Error{-1712, "timed out"}, false},
        {ScriptHost::Error{-1743, "not permitted"}, false},
        {ScriptHost::Error{-2741, "cannot compile"}, false},
        {QVariant("true"), false},
        {QVariant(qint64(1)), false},
        {QVariant(), false},
        {QVariant(QVariantList{true}), false},
    };
    for (const auto& c : cases) {
        // A new recorder for each row, so the list of scripts starts empty.
        RecordingHost host;
        host.answers = {c.answer};
        EXPECT_EQ(Opener::run("return true"), c.result);
        EXPECT_EQ(host.scripts, QStringList("with timeout of 3 seconds\nreturn true\nend timeout"));
    }
    EXPECT_FALSE(Opener::run("return true"));   // the stand-in: not available here
}

TEST(BrowserTabs, FrontTab) {
    // Mixes a 64-bit and a plain integer, since both kinds must be accepted as ids.
    const QVariantList good{"https://a.example/", qint64(5), 9};
    // Anything but a text and two integers that fit an int gives no tab. The row with 1 << 40,
    // which is 1099511627776, is too large and must be refused, not cut down.
    const struct {
        ScriptHost::Answer answer;
        std::optional<Opener::TabRef> tab;
    } cases[] = {
        {QVariant(good), Opener::TabRef{"https://a.example/", 5, 9}},
        {ScriptHost::Error{-1719, "no window"}, std::nullopt},
        {QVariant(QVariantList{"https://a.example/", 5}), std::nullopt},
        {QVariant(QVariantList{"https://a.example/", 5, 9, 1}), std::nullopt},
        {QVariant(QVariantList{7, 5, 9}), std::nullopt},
        {QVariant(QVariantList{"https://a.example/", "5", 9}), std::nullopt},
        {QVariant(QVariantList{"https://a.example/", qint64(1) << 40, 9}), std::nullopt},
        {QVariant("https://a.example/"), std::nullopt},
    };
    for (const auto& c : cases) {
        RecordingHost host;
        host.answers = {c.answer};
        EXPECT_EQ(Opener::frontTab("com.google.Chrome"), c.tab);
        // Stops here if nothing was sent, because the next check reads the first entry.
        ASSERT_EQ(host.scripts.size(), 1);
        EXPECT_EQ(unwrapped(host.scripts[0]), Opener::Scripts::frontTab("com.google.Chrome"));
    }
}

TEST(BrowserTabs, SameSite) {
    const struct {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"https://a.example/x", "http://a.example/y", true},
        {"https://WWW.A.example/", "https://a.example/z", true},
        {"https://www.a.example/", "https://www.a.example/", true},
        {"https://mail.a.example/", "https://a.example/", false},
        {"https://www.www.a.example/", "https://a.example/", false},   // cut once
        {"https://wwwa.example/", "https://a.example/", false},
        {"not a link", "not a link", false},
        {"mailto:x@a.example", "mailto:x@a.example", false},
        {"file:///x", "file:///x", false},
        {"https://a.example/", "https://b.example/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Opener::sameSite(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(BrowserTabs, InSessionReadsTheNewestSessionFile) {
    QTemporaryDir root;
    auto browser = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, root.path());
    browser->setProfiles({{"Default", "A", "", "", root.path() + "/Default", std::nullopt, std::nullopt}});
    // The same profile object serves all the checks below while the files change, so each call has
    // to look at the disk again.
    const Profile& profile = *browser->profiles()[0];
    EXPECT_FALSE(Opener::inSession(profile, "https://a.example/"));   // no folder at all
    QDir().mkpath(root.path() + "/Default/Sessions/Session_9");       // a folder by that name: unreadable
    // A failed ASSERT leaves just this lambda, not the test. The file closes on return, so its
    // bytes can be read by the next check.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(root.path() + "/Default/Sessions/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The length is given because of the binary bytes: 2 in front, 18 for the address and the
    // closing zero make 21. Names are ordered as text, so "Session_9" still ranks above
    // "Session_13" although it was made earlier.
    write("Session_13", QByteArray("\x01\x02https://a.example/\0", 21));
    write("Tabs_99", "https://b.example/");
    EXPECT_FALSE(Opener::inSession(profile, "https://a.example/"));   // "Session_9" is the newest
    QDir(root.path() + "/Default/Sessions").rmdir("Session_9");
    EXPECT_TRUE(Opener::inSession(profile, "https://a.example/"));
    EXPECT_FALSE(Opener::inSession(profile, "https://b.example/"));   // not a session file
    EXPECT_TRUE(Opener::inSession(profile, "https://a.exam"));        // bytes, not parsed tabs
    // Ranks above "Session_13" as text, so it is the file read now. The link is looked for as
    // UTF-8 bytes.
    write("Session_2", "https://é.example/");
    EXPECT_TRUE(Opener::inSession(profile, "https://é.example/"));
}

TEST(BrowserTabs, SwitchToTab) {
    const QString link = R"(https://a.example/"x")";
    {
        ChromeWithSessions chrome({link, "https://b.example/"});
        Permission permission(AppleEventsPermission::allowed);
        RecordingHost host;
        host.answers = {QVariant(true)};
        EXPECT_TRUE(Opener::switchToTab(*chrome.profile(0), link));
        ASSERT_EQ(host.scripts.size(), 1);
        EXPECT_EQ(unwrapped(host.scripts[0]), Opener::Scripts::switchToTab("com.google.Chrome", link));
        // The answer list is empty by now, so false alone would prove little; the unchanged count
        // shows that no script was sent.
        EXPECT_FALSE(Opener::switchToTab(*chrome.profile(1), link));   // not in its session
        EXPECT_EQ(host.scripts.size(), 1);
    }
    // Each row breaks one condition of the successful case above. Two profiles with the same link
    // are refused because the script searches the windows of the whole application and cannot tell
    // whose tab it finds.
    const struct {
        const char* what;
        QStringList sessions;
        Family family;
        int permission;
        bool simulated;
    } refusals[] = {
        {"two profiles show it", {link, link}, Family::chromium, AppleEventsPermission::allowed, false},
        {"firefox", {link}, Family::firefox, AppleEventsPermission::allowed, false},
        {"safari", {link}, Family::safari, AppleEventsPermission::allowed, false},
        {"not asked", {link}, Family::chromium, 1, false},
        {"denied", {link}, Family::chromium, AppleEventsPermission::refusedByUser, false},
        {"simulated", {link}, Family::chromium, AppleEventsPermission::allowed, true},
    };
    for (const auto& c : refusals) {
        ChromeWithSessions chrome(c.sessions, c.family);
        Permission permission(c.permission);
        RecordingHost host;
        // A true answer is waiting, so a script sent by mistake would make the call succeed and
        // the row fail.
        host.answers = {QVariant(true)};
        if (c.simulated)
            Simulation::setRoot(chrome.root.path());
        EXPECT_FALSE(Opener::switchToTab(*chrome.profile(0), link)) << c.what;
        EXPECT_TRUE(host.scripts.isEmpty()) << c.what;
        // Reset after each row, since the root is global and would make the following rows and
        // tests simulated too.
        Simulation::setRoot(std::nullopt);
    }
}

TEST(BrowserTabs, CloseAndOpenedTab) {
    const Opener::TabRef tab{"https://a.example/", 1, 2};
    {
        RecordingHost host;
        host.answers = {QVariant(false)};   // the tab went elsewhere since
        EXPECT_FALSE(Opener::closeTab("com.google.Chrome", tab));
        ASSERT_EQ(host.scripts.size(), 1);
        EXPECT_EQ(unwrapped(host.scripts[0]), Opener::Scripts::closeTab("com.google.Chrome", tab));
        host.answers = {QVariant(true)};
        EXPECT_TRUE(Opener::closeTab("com.google.Chrome", tab));
    }
    {
        RecordingHost host;
        Simulation::setRoot("/nowhere");
        // In a simulation closing reports success and the front tab is unknown, both without a
        // script.
        EXPECT_TRUE(Opener::closeTab("com.google.Chrome", tab));
        EXPECT_FALSE(Opener::frontTab("com.google.Chrome"));
        EXPECT_TRUE(host.scripts.isEmpty());
        Simulation::setRoot(std::nullopt);
    }
    {
        ChromeWithSessions chrome({""});
        ChromeWithSessions firefox({""}, Family::firefox);
        RecordingHost host;
        const QVariant front(QVariantList{"https://www.a.example/later", 1, 2});
        // Three answers for three calls, but two scripts: Firefox is turned away before its front
        // tab is asked for, whereas the wrong site is noticed after the answer.
        host.answers = {front, front, front};
        // The page may have redirected since it was opened, so the same site is enough and the
        // tab's current address is returned.
        EXPECT_EQ(Opener::openedTab(*chrome.profile(0), "https://a.example/"),
                  Opener::TabRef({"https://www.a.example/later", 1, 2}));
        EXPECT_FALSE(Opener::openedTab(*chrome.profile(0), "https://mail.a.example/"));
        EXPECT_FALSE(Opener::openedTab(*firefox.profile(0), "https://a.example/"));
        EXPECT_EQ(host.scripts.size(), 2);
        EXPECT_TRUE(Opener::canCloseTab(*chrome.profile(0)));
        EXPECT_FALSE(Opener::canCloseTab(*firefox.profile(0)));
    }
}

TEST(BrowserTabs, ScriptPermission) {
    const struct {
        int answer;
        Opener::ScriptPermission permission;
    } cases[] = {
        {0, Opener::ScriptPermission::allowed},       {-1743, Opener::ScriptPermission::denied},
        {-600, Opener::ScriptPermission::notRunning}, {-1744, Opener::ScriptPermission::notAsked},
        {1, Opener::ScriptPermission::notAsked},
    };
    for (const auto& c : cases) {
        Permission permission(c.answer);
        EXPECT_EQ(Opener::scriptPermission("com.google.Chrome"), c.permission) << c.answer;
        // Scripting is allowed for the status 0 and for no other in the table.
        EXPECT_EQ(Opener::mayScript("com.google.Chrome"), c.answer == 0);
        EXPECT_EQ(permission.asked, QStringList({"com.google.Chrome", "com.google.Chrome"}));   // never prompts
    }
    // Nothing here can receive Apple events.
    EXPECT_EQ(Opener::scriptPermission("com.google.Chrome"), Opener::ScriptPermission::notRunning);
}

TEST(BrowserTabs, AskingAgainResetsThenAsksInOrder) {
    Permission permission(-1744);
    QStringList ran;
    // Refers to a local list, so it has to be taken out at the end of the test.
    ProcessRunner::setForTesting([&](const QString& program, const QStringList& arguments) -> std::optional<int> {
        ran << program + " " + arguments.join(' ');
        return std::nullopt;   // a failing reset does not stop the asking
    });
    Opener::askToScript({"a.b", "c.d"});
    // The asking runs on the global thread pool. Waiting for it comes before reading the recorded
    // ids, which are written from there.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(permission.asked, QStringList({"a.b (asking)", "c.d (asking)"}));
    Opener::askAgain({"e.f"});
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(permission.asked.last(), "e.f (asking)");
    // The test program has no bundle identifier, so there are no answers of its own to reset.
    EXPECT_TRUE(ran.isEmpty());
    ProcessRunner::setForTesting();
}

namespace {

struct RecordingWindows : WindowSystem::System {
    QStringList activated;
    bool activate(const QString& bundleID) override {
        activated << bundleID;
        return true;
    }
};

}

TEST(BrowserTabs, RaiseWindowTriesThreeTimesApart) {
    MainQueue::ManualQueue queue;
    // Shared, so that the test can still read the record after handing the object over.
    auto windows = std::make_shared<RecordingWindows>();
    WindowSystem::setForTesting(windows);
    const QString link = "https://www.a.example/www.x";
    {
        // With permission denied no script is sent, and no later try follows however far the clock
        // moves.
        Permission permission(-1743);
        RecordingHost host;
        Opener::raiseWindow("com.google.Chrome", link, 3);
        queue.advance(5);
        EXPECT_TRUE(host.scripts.isEmpty());
        EXPECT_EQ(permission.asked, QStringList("com.google.Chrome"));   // never prompts
    }
    {
        MainQueue::ManualQueue fresh;   // its clock starts at 0
        Permission permission(0);
        RecordingHost host;   // every try fails
        Opener::raiseWindow("com.google.Chrome", link, 3);
        // The first try happens during the call, before the clock moves. The second comes after
        // 0.3 and by 0.4, the third by 0.8, and then the three tries are used up.
        EXPECT_EQ(host.scripts.size(), 1);
        EXPECT_EQ(unwrapped(host.scripts[0]), Opener::Scripts::raiseWindow("com.google.Chrome", link, "a.example"));
        fresh.advance(0.3);
        EXPECT_EQ(host.scripts.size(), 1);
        fresh.advance(0.1);
        EXPECT_EQ(host.scripts.size(), 2);
        fresh.advance(0.4);
        EXPECT_EQ(host.scripts.size(), 3);
        fresh.advance(10);
        EXPECT_EQ(host.scripts.size(), 3);
        // The recorder is shared with the denied call above, so these two entries cover both
        // calls.
        EXPECT_EQ(windows->activated, QStringList({"com.google.Chrome", "com.google.Chrome"}));
    }
    {
        MainQueue::ManualQueue fresh;
        Permission permission(0);
        RecordingHost host;
        // The first try fails and the second works, so the third must not happen although the
        // clock goes far past its time.
        host.answers = {QVariant(false), QVariant(true)};
        Opener::raiseWindow("com.google.Chrome", "not a link", 3);
        fresh.advance(10);
        EXPECT_EQ(host.scripts.size(), 2);   // stops once it worked
        // A text without a host gives an empty one, which the script's own condition then skips.
        EXPECT_TRUE(unwrapped(host.scripts[0]).contains("if \"\" is not \"\" then"));
    }
    WindowSystem::setForTesting();
}
