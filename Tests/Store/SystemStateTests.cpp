/*
 * Checks what SystemState reports and changes about the default browser and launch at login,
 * through three backends: a Desktop bound to a test home, a scripted FakeSystem, and the simulated
 * world under Simulation::setRoot. SystemState::setForTesting installs a backend that outlasts the
 * test, and calling it with no argument removes it again. The desktop tests compare SystemState's
 * answers with the files and preferences left behind, so both sides have to agree.
 */
#include "Base/Paths.h"
#include "BrowserData/DesktopBrowsers.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/DesktopEntries.h"
#include "Platform/UserDefaults.h"
#include "Store/PrefsKeys.h"
#include "Store/SystemState.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Also the stem of the desktop entry's file name, so the tests expect
// "com.quorvel.brevanto.desktop" in the list and on disk.
const QString ours = "com.quorvel.brevanto";

// A file that can't be opened gives "(none)", so a missing file and an empty one fail a comparison
// differently.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

// Reads the stored preference itself, not SystemState's view of it.
std::optional<QVariant> previousBrowser() {
    return UserDefaults(UserDefaults::standardSuite(), Paths::preferences()).value(PrefsKeys::previousBrowser);
}

class SystemStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        program = home.program("Applications/Brevanto.app/Contents/MacOS/Brevanto");
        firefox = home.program("usr/bin/firefox");
        home.write(".local/share/applications/firefox.desktop", desktopEntry("Firefox", firefox));
        SystemState::setForTesting(std::make_shared<SystemState::Desktop>(ours, program));
    }
    // Runs while home still exists, and keeps the next test from inheriting a desktop that names
    // this test's program.
    void TearDown() override { SystemState::setForTesting(); }

    QString mimeapps() const { return home.path() + "/.config/mimeapps.list"; }

    TestHome home;
    QString program;
    QString firefox;
};

TEST_F(SystemStateTest, BecomingTheDefaultWritesTheEntryAndTheListAndRemembersThePrevious) {
    // Only https has a default here, so http and text/html have to be added; the comment, the
    // mailto line and the second section belong to others and must survive unchanged.
    const QByteArray before = "# chosen by hand\n[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n"
                              "x-scheme-handler/mailto=mail.desktop;\n\n[Added Associations]\ntext/plain=ed.desktop;\n";
    home.write(".config/mimeapps.list", before);
    EXPECT_FALSE(SystemState::isDefaultBrowser());

    SystemState::makeDefaultBrowser();
    EXPECT_TRUE(SystemState::isDefaultBrowser());
    EXPECT_EQ(previousBrowser(), QVariant(desktopBundleIdentifier(u"firefox.desktop")));
    // The https line is replaced where it stands, while http and text/html go to the end of their
    // section, ahead of the blank line before the next one.
    EXPECT_EQ(contents(mimeapps()),
              "# chosen by hand\n[Default Applications]\nx-scheme-handler/https=com.quorvel.brevanto.desktop;\n"
              "x-scheme-handler/mailto=mail.desktop;\nx-scheme-handler/http=com.quorvel.brevanto.desktop;\n"
              "text/html=com.quorvel.brevanto.desktop;\n\n[Added Associations]\ntext/plain=ed.desktop;\n");
    const auto entry = DesktopEntries::read(home.path() + "/.local/share/applications/com.quorvel.brevanto.desktop");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->command, QStringList{program});
    EXPECT_EQ(entry->mimeTypes, (QStringList{"x-scheme-handler/http", "x-scheme-handler/https", "text/html"}));
    EXPECT_EQ(DesktopEntries::defaultFor(u"text/html")->id, "com.quorvel.brevanto.desktop");

    // Already the default: the browser before it stays remembered.
    SystemState::makeDefaultBrowser();
    EXPECT_EQ(previousBrowser(), QVariant(desktopBundleIdentifier(u"firefox.desktop")));
}

// Debian's xdg-open without a desktop environment reads the entry with shell tools of its own
// and cannot run a quoted program: the entry written as the default must work there too.
TEST_F(SystemStateTest, XdgOpenWithoutADesktopEnvironmentRunsTheWrittenEntry) {
    const QString xdgOpen = "/usr/bin/xdg-open";
    if (!QFileInfo(xdgOpen).isExecutable())
        GTEST_SKIP() << "xdg-utils is not installed here";
    const QString record = home.path() + "/opened";
    // Replaces the program from SetUp with a script that writes each argument on a line of its
    // own, so a URL split into two arguments would show as two lines.
    home.write("Applications/Brevanto.app/Contents/MacOS/Brevanto",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
    SystemState::makeDefaultBrowser();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The generic path, named outright so that no session bus or X server is asked which desktop
    // runs; a display only needs to be named; a failed fallback rather than a real browser.
    for (const char* variable : {"KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID",
                                 "DESKTOP_SESSION", "LXQT_SESSION_CONFIG", "WAYLAND_DISPLAY"})
        environment.remove(variable);
    environment.insert("XDG_CURRENT_DESKTOP", "X-Generic");
    environment.insert("DISPLAY", ":99");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.path() + "/no-bus");
    environment.insert("BROWSER", "/bin/false");
    QProcess opening;
    opening.setProcessEnvironment(environment);
    // The question mark, the ampersand and $HOME all mean something to a shell, so an unquoted
    // evaluation on the way would cut or expand the URL. QProcess itself uses no shell.
    opening.start(xdgOpen, {"https://example.com/a?b=1&c=$HOME"});
    ASSERT_TRUE(opening.waitForFinished(60000));
    EXPECT_EQ(opening.exitCode(), 0) << opening.readAllStandardError().toStdString();
    EXPECT_EQ(contents(record), "https://example.com/a?b=1&c=$HOME\n");
}

TEST_F(SystemStateTest, AnotherDefaultReplacesTheRememberedOneAndNoneKeepsIt) {
    UserDefaults(UserDefaults::standardSuite(), Paths::preferences()).set(PrefsKeys::previousBrowser, "old.browser");
    SystemState::makeDefaultBrowser();   // no default for https links at all
    // With no browser to remember, the earlier value is kept rather than cleared.
    EXPECT_EQ(previousBrowser(), QVariant("old.browser"));
    EXPECT_TRUE(SystemState::isDefaultBrowser());

    const QString chromium = home.program("usr/bin/chromium");
    home.write(".local/share/applications/chromium.desktop", desktopEntry("Chromium", chromium));
    // The entry written by the first call is still on disk, so it is the list that decides that
    // Brevanto is no longer the default.
    home.write(".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=chromium.desktop\n");
    EXPECT_FALSE(SystemState::isDefaultBrowser());
    SystemState::makeDefaultBrowser();
    EXPECT_EQ(previousBrowser(), QVariant("org.chromium.Chromium"));
}

TEST_F(SystemStateTest, LaunchAtLoginIsAnAutostartEntry) {
    const QString file = home.path() + "/.config/autostart/com.quorvel.brevanto.desktop";
    EXPECT_FALSE(SystemState::launchesAtLogin());
    // No value means success; a string would be the message for the user.
    EXPECT_EQ(SystemState::setLaunchAtLogin(true), std::nullopt);
    const auto entry = DesktopEntries::read(file);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->command, QStringList{program});
    EXPECT_TRUE(SystemState::launchesAtLogin());
    EXPECT_EQ(SystemState::setLaunchAtLogin(false), std::nullopt);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(SystemState::launchesAtLogin());
    // Switching off again with no entry left is not an error.
    EXPECT_EQ(SystemState::setLaunchAtLogin(false), std::nullopt);

    // An empty program path stands for a copy outside a bundle: there is no command to put in an
    // entry, so switching on is refused with a message.
    SystemState::setForTesting(std::make_shared<SystemState::Desktop>(ours, QString()));
    EXPECT_EQ(SystemState::setLaunchAtLogin(true),
              "It couldn't change: this copy of Brevanto runs outside its application bundle");
}

TEST_F(SystemStateTest, TheProbeReadsTheBrowsersFolders) {
    home.makeFolder(".config/google-chrome");
    home.makeFolder("Library/Application Support");
    EXPECT_TRUE(SystemState::hasFullDiskAccess());
}

// A system that answers as told and records what it was asked.
class FakeSystem : public SystemState::System {
public:
    bool canReadBrowserData() override { return true; }
    std::optional<SystemState::App> defaultBrowser() override { return std::nullopt; }
    std::optional<QString> ownIdentifier() override { return ours; }
    void becomeDefaultBrowser() override {}
    // These two hand back the preset reason, which SystemState puts after "It couldn't change: ";
    // no value means that the system agreed.
    std::optional<QString> registerAtLogin() override { return registerError; }
    std::optional<QString> unregisterAtLogin() override { return unregisterError; }
    bool loginAwaitsApproval() override { return approval; }
    void openLoginSettings() override { ++settingsOpened; }

    std::optional<QString> registerError;
    std::optional<QString> unregisterError;
    bool approval = false;
    int settingsOpened = 0;
};

TEST(SystemStateLogin, MessagesForApprovalAndRefusal) {
    const std::optional<QString> none;
    const QString approval = "macOS wants your OK: turn on Brevanto in System Settings › General › Login Items.";
    // Each row gives the direction, the fake's answers, then the expected message and how often
    // the login settings open. The fifth row switches off with approval pending and "it is locked"
    // set: approval counts only when switching on, so the error is shown and the settings stay
    // closed.
    const struct {
        bool on;
        std::optional<QString> registerError;
        std::optional<QString> unregisterError;
        bool approval;
        std::optional<QString> message;
        int settingsOpened;
    } cases[] = {
        {true, none, none, false, none, 0},
        {true, "no room", none, false, "It couldn't change: no room", 0},
        {true, "no room", none, true, approval, 1},   // approval comes before the error
        {true, none, none, true, approval, 1},
        {false, none, "it is locked", true, "It couldn't change: it is locked", 0},
        {false, none, none, false, none, 0},
    };
    for (const auto& c : cases) {
        // A fresh fake starts settingsOpened at 0, so the expected counts are per row.
        const auto fake = std::make_shared<FakeSystem>();
        fake->registerError = c.registerError;
        fake->unregisterError = c.unregisterError;
        fake->approval = c.approval;
        SystemState::setForTesting(fake);
        EXPECT_EQ(SystemState::setLaunchAtLogin(c.on), c.message);
        EXPECT_EQ(fake->settingsOpened, c.settingsOpened);
    }
    SystemState::setForTesting();
}

TEST_F(SystemStateTest, TheSimulatedWorldRecordsChangesAndTouchesNoFile) {
    // Removes the Desktop from SetUp, so that the calls below reach the simulation.
    SystemState::setForTesting();
    home.write(".config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n");
    Simulation::setRoot(home.makeFolder("world"));
    // A baseline, since the check below is for one more change and not for a total.
    const auto before = SystemState::recorded()->changes();

    SystemState::makeDefaultBrowser();
    EXPECT_TRUE(SystemState::isDefaultBrowser());
    EXPECT_EQ(SystemState::setLaunchAtLogin(true), std::nullopt);
    EXPECT_TRUE(SystemState::launchesAtLogin());
    EXPECT_TRUE(SystemState::hasFullDiskAccess());
    const auto after = SystemState::recorded()->changes();
    // Switched off once the records are read, so that later tests do not run simulated.
    Simulation::setRoot(std::nullopt);

    EXPECT_EQ(after.becameDefault, before.becameDefault + 1);
    EXPECT_EQ(after.launchAtLogin, true);
    // The browser before is remembered in the simulation as well, while the list, the autostart
    // folder and the desktop entry stay as they were.
    EXPECT_EQ(previousBrowser(), QVariant(desktopBundleIdentifier(u"firefox.desktop")));
    EXPECT_EQ(contents(mimeapps()), "[Default Applications]\nx-scheme-handler/https=firefox.desktop;\n");
    EXPECT_FALSE(QFile::exists(home.path() + "/.config/autostart"));
    EXPECT_FALSE(QFile::exists(home.path() + "/.local/share/applications/com.quorvel.brevanto.desktop"));
}

}
