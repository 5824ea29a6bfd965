#include "Platform/DesktopEntries.h"
#include "Platform/UserHome.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>

namespace {

QStringList describe(const std::vector<DesktopEntry>& entries) {
    QStringList out;
    for (const DesktopEntry& entry : entries)
        out << entry.id + " " + entry.name;
    return out;
}

}

TEST(DesktopEntries, TheFirstFileOfAnIdStandsForItInFolderOrder) {
    TestHome home;
    const QString run = home.program("bin/run");
    const QString user = ".local/share/applications/";
    const QString local = "usr/local/share/applications/";
    const QString system = "usr/share/applications/";

    // The user's entry hides the system's of the same id; a hidden one removes the id everywhere.
    home.write(system + "browser.desktop", desktopEntry("System Browser", run));
    home.write(user + "browser.desktop", desktopEntry("User Browser", run));
    home.write(system + "gone.desktop", desktopEntry("Gone", run));
    home.write(local + "gone.desktop", desktopEntry("Gone", run));
    home.write(user + "gone.desktop", desktopEntry("Gone", run, {}, "Hidden=true\n"));
    // A user's entry that is no application still masks the system's.
    home.write(system + "masked.desktop", desktopEntry("Masked", run));
    home.write(user + "masked.desktop", "[Desktop Entry]\nType=Link\nName=Masked\nURL=https://a.example/\n");
    // Subfolders name their ids; NoDisplay entries still open what they list.
    home.write(system + "vendor/tool.desktop", desktopEntry("Vendor Tool", run));
    home.write(local + "quiet.desktop", desktopEntry("Quiet", run, "x-scheme-handler/https;", "NoDisplay=true\n"));
    // Left out: a missing program, a missing TryExec, an Exec of field codes alone, no Exec, a
    // file that is no desktop entry, another kind of file.
    home.write(system + "missing.desktop", desktopEntry("Missing", home.path() + "/bin/absent %U"));
    home.write(system + "tryexec.desktop", desktopEntry("TryExec", run, {}, "TryExec=/nonexistent/program\n"));
    home.write(system + "codes.desktop", desktopEntry("Codes", "%U"));
    home.write(system + "noexec.desktop", "[Desktop Entry]\nType=Application\nName=No Exec\n");
    home.write(system + "other.desktop", "[Something Else]\nType=Application\nName=Other\nExec=" + run.toUtf8());
    home.write(system + "notes.txt", desktopEntry("Notes", run));

    EXPECT_EQ(describe(DesktopEntries::installed()),
              QStringList({"browser.desktop User Browser", "quiet.desktop Quiet", "vendor-tool.desktop Vendor Tool"}));
}

TEST(DesktopEntries, ExecGivesTheProgramAndItsArgumentsWithoutFieldCodes) {
    TestHome home;
    const QString spaced = home.program("opt/My Browser/browser");
    const QString dollar = home.program("opt/a $b \"c\"/run");
    const QString plain = home.program("bin/plain");
    const QString named = home.program("path/named-browser");
    const ScopedVariable path("PATH", QFile::encodeName(home.path() + "/path"));
    const struct {
        QString exec;   // as written in the file
        QStringList command;
    } cases[] = {
        {"\"" + spaced + "\" --new-window %U", {spaced, "--new-window"}},
        // Inside quotes "$" and '"' are escaped with a backslash, itself written "\\" in the file.
        {"\"" + QString(dollar).replace("$", "\\\\$").replace("\"", "\\\\\"") + "\" %u", {dollar}},
        {plain + " %f %F %u %U %i %c %k --rate=100%% \"\"", {plain, "--rate=100%", ""}},
        {plain + " --url=%u", {plain, "--url="}},
        // A bare name is looked for on the PATH.
        {"named-browser %U", {named}},
    };
    for (const auto& c : cases) {
        const QString file = home.write("entry.desktop", desktopEntry("Entry", c.exec));
        const auto entry = DesktopEntries::read(file);
        ASSERT_TRUE(entry) << c.exec.toStdString();
        EXPECT_EQ(entry->command, c.command) << c.exec.toStdString();
        EXPECT_EQ(entry->id, "entry.desktop");
    }
}

TEST(DesktopEntries, OpensASchemeByItsHandlerType) {
    TestHome home;
    const QString run = home.program("bin/run");
    const struct {
        const char* types;
        bool opensHttps;
    } cases[] = {
        {"text/html;x-scheme-handler/https;", true},
        {"X-Scheme-Handler/HTTPS", true},
        {"text/html;x-scheme-handler/http;", false},
        // Only ASCII letters fold: a long s is no "s".
        {"x-scheme-handler/httpſ;", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const QString file = home.write("entry.desktop", desktopEntry("Entry", run, c.types));
        const auto entry = DesktopEntries::read(file);
        ASSERT_TRUE(entry) << c.types;
        EXPECT_EQ(entry->opens(u"https"), c.opensHttps) << c.types;
    }
}

TEST(DesktopEntries, FoldersFollowTheXdgVariables) {
    const QString real = UserHome::folder();
    const struct {
        const char* dataHome;
        const char* dataDirs;
        QStringList folders;
    } cases[] = {
        {"/h", "/a:/b/", {"/h/applications", "/a/applications", "/b/applications"}},
        // Relative folders are ignored; none left means the defaults.
        {"relative", "x:/a", {real + "/.local/share/applications", "/a/applications"}},
        {"", "", {real + "/.local/share/applications", "/usr/local/share/applications", "/usr/share/applications"}},
        // The same folder twice is read once.
        {"/usr/share", "/usr/share", {"/usr/share/applications"}},
    };
    for (const auto& c : cases) {
        const ScopedVariable home("XDG_DATA_HOME", c.dataHome);
        const ScopedVariable dirs("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(DesktopEntries::folders(), c.folders) << c.dataHome << " " << c.dataDirs;
    }
}

namespace {

// Runs work on a thread of its own and fails the run outright when it has not ended within a
// bound far above what it takes: a hang must not hold the whole suite.
void withinWatchdog(const std::function<void()>& work) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([work, done] {
        work();
        done->set_value();
    }).detach();
    if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "the desktop entries were still being read after 60 s\n");
        std::_Exit(1);
    }
}

}

// Planted places that made the reading of applications endless: links that lead back into
// their own folder, a pipe where mimeapps.list should be, pipes and huge files as entries.
TEST(DesktopEntries, PlantedFoldersAndFilesEndTheWalk) {
    TestHome home;
    const QString run = home.program("bin/run");
    const QString user = home.makeFolder(".local/share/applications");
    home.write(".local/share/applications/browser.desktop", desktopEntry("Browser", run));
    ASSERT_TRUE(QFile::link(".", user + "/again"));
    ASSERT_TRUE(QFile::link(".", user + "/more"));
    // A folder reached twice (by itself and by a link) is read once, under the first name in order.
    home.write(".local/share/applications/kde/tool.desktop", desktopEntry("Tool", run));
    ASSERT_TRUE(QFile::link(user + "/kde", user + "/zz"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(user + "/pipe.desktop").constData(), 0600), 0);
    {
        QFile huge(user + "/huge.desktop");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write(desktopEntry("Huge", run));
        ASSERT_TRUE(huge.resize(64ll << 20));
    }
    home.makeFolder(".config");
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.path() + "/.config/mimeapps.list").constData(), 0600), 0);
    home.write("etc/xdg/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=browser.desktop\n");

    withinWatchdog([] {
        QStringList ids;
        for (const DesktopEntry& entry : DesktopEntries::installed())
            ids << entry.id;
        EXPECT_EQ(ids, QStringList({"browser.desktop", "kde-tool.desktop"}));
        const auto chosen = DesktopEntries::defaultFor(u"x-scheme-handler/https");
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id, "browser.desktop");
    });
    EXPECT_FALSE(DesktopEntries::read(user + "/pipe.desktop"));
    EXPECT_FALSE(DesktopEntries::read(user + "/huge.desktop"));
}
