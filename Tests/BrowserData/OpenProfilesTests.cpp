/*
 * Checks which browser profiles count as open and how they rank, using state files on disk and the
 * processes that run. The Chromium tests write a Local State file and compare the ranks from
 * openProfiles, where 0 is the profile used last; the Firefox tests ask which process holds a
 * profile's .parentlock. Some run in a simulated world, where the browser counts without a
 * process, others against a real child process or a faked process list. The simulation settings
 * are global, so SimulatedWorld must outlive the calls that depend on them and puts them back
 * afterwards.
 */
#include "BrowserData/OpenProfiles.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/AppRegistry.h"
#include "Support/Bundles.h"
#include "Support/FakeProcesses.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Text that does not parse gives an empty object and no error, so a typo in a case would read as a
// profile section without keys.
QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The bytes go in unparsed as the value of the "profile" key, so they must be a complete JSON
// value. The browser has the same three profiles whatever the JSON says, which lets a case name an
// id, such as "Gone", that matches none of them.
BrowserPtr chromeWith(const TestHome& home, const QByteArray& profile) {
    const QString data = home.makeFolder("Chrome");
    home.write("Chrome/Local State", R"({"profile":)" + profile + "}");
    auto chrome = Browser::make("Chrome", "com.example.chrome-test", "", Family::chromium, data);
    chrome->setProfiles({{"Default", "A", "", "", data + "/Default", std::nullopt, std::nullopt},
                         {"Profile 1", "B", "", "", data + "/Profile 1", std::nullopt, std::nullopt},
                         {"Profile 2", "C", "", "", data + "/Profile 2", std::nullopt, std::nullopt}});
    return chrome;
}

// Keyed by id, so expected values can be written as plain text. Ids are unique only within one
// browser: with two Chromium browsers both "Default" entries would fall together, so pass the
// result for a single browser.
QMap<QString, int> ranks(const OpenMap& open) {
    QMap<QString, int> out;
    for (const auto& [profile, rank] : open)
        out.insert(profile->id(), rank);
    return out;
}

// The destructor resets the kept answers and the start state too, though the constructor sets only
// the root. A test that stops at a failed assertion therefore leaves no setting behind for the
// next one.
struct SimulatedWorld {
    explicit SimulatedWorld(const QString& root) { Simulation::setRoot(root); }
    ~SimulatedWorld() {
        Simulation::setRoot(std::nullopt);
        Simulation::setKeepOpenProfiles(false);
        Simulation::setOpenAtStart(std::nullopt);
    }
};

}

// The highest active_time wins over last_used: with 5 for Default and 9 for Profile 1 the answer
// is Profile 1. At 9 and 9 the tie goes to last_used, Default. Without times last_used comes
// first, then the first of last_active_profiles; a list of the wrong type gives no answer.
TEST(ChromiumLastUsed, LatestActiveTimeWinsAndLastUsedOnTies) {
    const struct {
        const char* profile;
        const char* last;
    } cases[] = {
        {R"({"last_used":"Default","last_active_profiles":["Profile 1"]})", "Default"},
        {R"({"last_active_profiles":["Profile 1","Profile 2"]})", "Profile 1"},
        {R"({"last_used":"Default","last_active_profiles":["Profile 1"],
             "info_cache":{"Default":{"active_time":5},"Profile 1":{"active_time":9}}})",
         "Profile 1"},
        {R"({"last_used":"Default","last_active_profiles":["Profile 1"],
             "info_cache":{"Default":{"active_time":9},"Profile 1":{"active_time":9}}})",
         "Default"},
        {R"({"last_active_profiles":"Profile 1"})", nullptr},
        {R"({})", nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chromiumLastUsed(json(c.profile)).value_or("<none>"), c.last ? QString(c.last) : "<none>")
            << c.profile;
}

// The last used profile gets rank 0 even when the active list is empty or names another one first:
// Default leads the list in the second case, yet ranks 1 behind Profile 1. Ids the browser does
// not have and entries that are no text are skipped.
TEST(OpenProfiles, ChromiumRanksInTheSimulatedWorld) {
    TestHome home;
    SimulatedWorld world(home.path());
    const struct {
        QByteArray profile;
        QMap<QString, int> open;
    } cases[] = {
        {R"({"last_used":"Profile 1","last_active_profiles":[]})", {{"Profile 1", 0}}},
        {R"({"last_used":"Profile 1","last_active_profiles":["Default","Profile 1","Gone"]})",
         {{"Default", 1}, {"Profile 1", 0}}},
        {R"({"last_active_profiles":[3]})", {}},
    };
    for (const auto& c : cases) {
        const auto chrome = chromeWith(home, c.profile);
        EXPECT_EQ(ranks(openProfiles({chrome})), c.open) << c.profile.constData();
    }
}

TEST(OpenProfiles, KeptOnceComputedWhileAsked) {
    TestHome home;
    SimulatedWorld world(home.path());
    Simulation::setKeepOpenProfiles(true);
    const auto chrome = chromeWith(home, R"({"last_used":"Default"})");
    const auto first = openProfiles({chrome});
    // Rewriting the file between the calls is what tells a kept answer from a new one: a second
    // reading would give Profile 2.
    home.write("Chrome/Local State", R"({"profile":{"last_used":"Profile 2"}})");
    EXPECT_EQ(openProfiles({chrome}), first);
    Simulation::setKeepOpenProfiles(false);
    EXPECT_EQ(ranks(openProfiles({chrome})), (QMap<QString, int>{{"Profile 2", 0}}));
}

// Runs outside the simulated world, so a process must really exist. The bundle gets a copy of
// sleep as its executable, which makes the running program's path lie inside a bundle with the
// browser's identifier.
TEST(OpenProfiles, OnlyRunningBrowsersCount) {
    TestHome home;
    const auto chrome = chromeWith(home, R"({"last_used":"Default","last_active_profiles":["Profile 2"]})");
    EXPECT_TRUE(openProfiles({chrome}).empty());   // nothing runs under that identifier

    // A bundle with the browser's identifier whose executable really runs.
    const QString bundle = writeBundle(home.makeFolder("Applications"), "Chrome", "com.example.chrome-test");
    const QString executable = bundle + "/Contents/MacOS/Chrome";
    ASSERT_TRUE(QFile::copy("/bin/sleep", executable));
    QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner);
    QProcess process;
    process.start(executable, {"30"});
    ASSERT_TRUE(process.waitForStarted());
    OpenMap open;
    // The new process may not be visible at once, so this asks up to 100 times with 50 ms between,
    // about 5 seconds. The 30 seconds given to sleep outlast that.
    for (int i = 0; i < 100 && open.empty(); ++i) {
        open = openProfiles({chrome});
        if (open.empty())
            QThread::msleep(50);
    }
    process.kill();
    process.waitForFinished();
    // Default ranks 0 as the last used profile although the active list holds only Profile 2,
    // which follows with 1.
    EXPECT_EQ(ranks(open), (QMap<QString, int>{{"Default", 0}, {"Profile 2", 1}}));
}

// The result maps a profile to the process holding its lock. Four profiles go in and one comes
// out: the container shares the locked folder but gets no entry of its own, the free lock has no
// holder, and the missing folder is passed over.
TEST(FirefoxProcesses, AHeldLockNamesItsProcess) {
    TestHome home;
    const QString data = home.makeFolder("Firefox");
    const QString locked = home.makeFolder("Firefox/locked");
    const QString free = home.makeFolder("Firefox/free");
    home.write("Firefox/locked/.parentlock", "");
    home.write("Firefox/free/.parentlock", "");
    auto firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, data);
    firefox->setProfiles({{locked, "locked", "", "", locked, std::nullopt, std::nullopt},
                          {locked + "#1", "c container", "", "", locked, std::nullopt, 1},
                          {free, "free", "", "", free, std::nullopt, std::nullopt},
                          {data + "/missing", "missing", "", "", data + "/missing", std::nullopt, std::nullopt}});

    // A lock held by this process would not show in its own query: a child holds it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Encoded before the fork, so the child needs nothing but system calls; after a fork from a
    // process with threads, allocating memory could block.
    const QByteArray path = QFile::encodeName(locked + "/.parentlock");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(path.constData(), O_RDWR);
        // The zeroed start and length make the lock cover the whole file. A write lock needs a
        // descriptor open for writing, hence O_RDWR above.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
        const char answer = held ? '1' : '0';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the child has tried to take the lock, so the query below cannot run too early.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, '1');
    const auto holders = firefoxProcesses(*firefox);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    // Checked after the child is killed and reaped, so a failure from here on leaves no process
    // behind.
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders.begin()->first->id(), locked);
    EXPECT_EQ(holders.begin()->second, child);
    EXPECT_TRUE(firefoxProcesses(*firefox).empty());   // released with the process
}

TEST(FirefoxProcesses, APipeOrADeviceAsTheLockIsNoHolder) {
    TestHome home;
    const QString data = home.makeFolder("Firefox");
    const QString piped = home.makeFolder("Firefox/piped");
    const QString zeroed = home.makeFolder("Firefox/zeroed");
    // Opened without care, a named pipe with no writer would hold the check for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped + "/.parentlock").constData(), 0600), 0);
    // The link can be followed and opened like a lock file, but ends at a device instead of a
    // regular file.
    ASSERT_TRUE(QFile::link("/dev/zero", zeroed + "/.parentlock"));
    auto firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, data);
    firefox->setProfiles({{piped, "piped", "", "", piped, std::nullopt, std::nullopt},
                          {zeroed, "zeroed", "", "", zeroed, std::nullopt, std::nullopt}});
    EXPECT_TRUE(firefoxProcesses(*firefox).empty());
}

// The given name replaces a default name only when it is not empty, so "Person 3" stays. Profile 3
// is not among the browser's profiles and still appears: the names come from info_cache, and an
// entry without a name gives an empty text.
TEST(ChromiumTitleNames, GivenNameOnlyForDefaultNames) {
    TestHome home;
    const auto chrome = chromeWith(home, R"({"info_cache":{
        "Default":{"name":"Person 1","gaia_given_name":"Alex","is_using_default_name":true},
        "Profile 1":{"name":"Work","gaia_given_name":"Alex","is_using_default_name":false},
        "Profile 2":{"name":"Person 3","gaia_given_name":"","is_using_default_name":true},
        "Profile 3":{}}})");
    EXPECT_EQ(chromiumTitleNames(*chrome),
              (QHash<QString, QString>{
                  {"Default", "Alex"}, {"Profile 1", "Work"}, {"Profile 2", "Person 3"}, {"Profile 3", ""}}));
}

// The desktop entry starts /usr/bin/chromium while the process runs /usr/lib/chromium/chromium.
// The two paths share just the file name, so comparing whole paths would miss the running browser.
TEST(OpenProfiles, AChromiumInstalledTheLinuxWayCountsWhileItRuns) {
    TestHome home;
    const QString wrapper = home.program("usr/bin/chromium");
    const QString binary = home.program("usr/lib/chromium/chromium");
    const QString entry =
        home.write("usr/share/applications/chromium.desktop", desktopEntry("Chromium Web Browser", wrapper + " %U"));
    const QString data = home.makeFolder(".config/chromium");
    home.write(".config/chromium/Local State", R"({"profile":{"last_used":"Profile 1"}})");
    const auto chromium = Browser::make("Chromium Web Browser", "org.chromium.Chromium", entry, Family::chromium, data);
    chromium->setProfiles({{"Default", "A", "", "", data + "/Default", std::nullopt, std::nullopt},
                           {"Profile 1", "B", "", "", data + "/Profile 1", std::nullopt, std::nullopt}});

    FakeProcesses processes;
    // The state file already names a last used profile, so the empty answer below comes from the
    // lack of a matching process.
    processes.add(300, 1, "/usr/bin/bash", {"bash"});
    EXPECT_TRUE(openProfiles({chromium}).empty());

    // The wrapper script started the browser's program, which runs under the wrapper's name.
    processes.add(301, 300, QFileInfo(binary).canonicalFilePath(), {binary, "--profile-directory=Profile 1"});
    EXPECT_EQ(ranks(openProfiles({chromium})), (QMap<QString, int>{{"Profile 1", 0}}));
}
