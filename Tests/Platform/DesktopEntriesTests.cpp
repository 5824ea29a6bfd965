#include "Platform/DesktopEntries.h"
#include "Platform/UserHome.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <QDir>

#include <gtest/gtest.h>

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
