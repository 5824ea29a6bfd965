#include "Platform/Activation.h"
#include "Platform/RunningEntries.h"
#include "Support/FakeProcesses.h"
#include "Support/TestHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Programs installed the Linux way in a test home, as Debian lays out its browsers: a wrapper
// script for Chromium, a link for Firefox ESR, a wrapper that names itself as argv[0] for Chrome,
// a script an interpreter runs, an entry that runs its script through an interpreter, and two
// entries of one editor.
struct Installed {
    TestHome home;
    QString root = QFileInfo(home.path()).canonicalFilePath();
    QString chromium = program("usr/bin/chromium");
    QString chromiumBinary = program("usr/lib/chromium/chromium");
    QString firefoxBinary = program("usr/lib/firefox-esr/firefox-esr");
    QString chrome = program("usr/bin/google-chrome-stable");
    QString chat = program("usr/bin/chat");
    QString interpreter = program("usr/bin/interp");
    QString notes = QFileInfo(home.write("opt/notes/notes.py", "print()\n")).canonicalFilePath();
    QString editor = program("usr/bin/editor");

    Installed() {
        QFile::link(firefoxBinary, root + "/usr/bin/firefox-esr");
        entry("chromium.desktop", "Chromium Web Browser", chromium + " %U");
        entry("chromium-browser.desktop", "Chromium", chromium + " %U");
        entry("firefox-esr.desktop", "Firefox ESR", root + "/usr/bin/firefox-esr %u");
        entry("google-chrome.desktop", "Google Chrome", chrome + " %U");
        entry("org.example.Chat.desktop", "Chat", chat + " %U");
        entry("org.example.Notes.desktop", "Notes", interpreter + " " + notes);
        entry("a-editor-settings.desktop", "Editor Settings", editor + " --settings");
        entry("editor.desktop", "Editor", editor + " %F");
    }
    QString program(const QString& relative) const { return QFileInfo(home.program(relative)).canonicalFilePath(); }
    void entry(const QString& id, const QString& name, const QString& exec) {
        home.write("usr/share/applications/" + id, desktopEntry(name, exec, "text/plain;"));
    }
};

}

TEST(RunningEntries, ProcessesFindTheirDesktopEntries) {
    Installed installed;
    const QString& root = installed.root;
    FakeProcesses processes;
    const struct {
        qint32 pid;
        QString executable;
        QStringList arguments;
        const char* entry;   // nullptr: none
    } cases[] = {
        // The wrapper started a program of its name elsewhere.
        {10, installed.chromiumBinary, {installed.chromiumBinary, "--type=renderer"}, "chromium-browser.desktop"},
        // The entry's program is a link to the executable.
        {11, installed.firefoxBinary, {"firefox-esr"}, "firefox-esr.desktop"},
        // The wrapper named the program after itself.
        {12, "/opt/google/chrome/chrome", {installed.chrome, "--flag"}, "google-chrome.desktop"},
        // An interpreter runs the entry's script.
        {13, "/usr/bin/python3.11", {"/usr/bin/python3", installed.chat}, "org.example.Chat.desktop"},
        {14, installed.interpreter, {installed.interpreter, installed.notes}, "org.example.Notes.desktop"},
        // The interpreter alone is no application.
        {15, installed.interpreter, {installed.interpreter, root + "/other.py"}, nullptr},
        // Of two entries of one program, the one that adds fewer arguments.
        {16, installed.editor, {"editor", "/home/me/a.txt"}, "editor.desktop"},
        {17, "/usr/bin/bash", {"bash"}, nullptr},
    };
    for (const auto& c : cases)
        processes.add(c.pid, 1, c.executable, c.arguments);
    processes.addUnreadable(18);

    for (const auto& c : cases) {
        const auto entry = RunningEntries::entryOfProcess(c.pid);
        EXPECT_EQ(entry ? entry->id : QString("<none>"), c.entry ? QString(c.entry) : "<none>") << c.pid;
    }
    EXPECT_FALSE(RunningEntries::entryOfProcess(18));
    EXPECT_FALSE(RunningEntries::entryOfProcess(99));

    // Every entry that fits counts as running; each process once in the list.
    EXPECT_EQ(RunningEntries::ids(),
              QSet<QString>({"chromium.desktop", "chromium-browser.desktop", "firefox-esr.desktop",
                             "google-chrome.desktop", "org.example.Chat.desktop", "org.example.Notes.desktop",
                             "editor.desktop", "a-editor-settings.desktop"}));
    EXPECT_EQ(RunningEntries::processes().size(), 6);

    // An entry installed later is found without a restart.
    processes.add(19, 1, root + "/usr/bin/viewer", {"viewer"});
    EXPECT_FALSE(RunningEntries::entryOfProcess(19));
    installed.entry("viewer.desktop", "Viewer", installed.program("usr/bin/viewer"));
    EXPECT_TRUE(RunningEntries::entryOfProcess(19));
}

TEST(RunningEntries, ARunningProgramIsAnApplicationWithItsEntrysNameAndIcon) {
    Installed installed;
    FakeProcesses processes;
    processes.add(20, 1, "/usr/bin/python3.11", {"/usr/bin/python3", installed.chat});
    processes.add(21, 20, "/usr/bin/python3.11", {"/usr/bin/python3", installed.chat, "--helper"});
    processes.add(22, 1, "/usr/bin/bash", {"bash"});
    const QString entry = installed.home.path() + "/usr/share/applications/org.example.Chat.desktop";

    const auto app = Activation::runningApp(21);
    ASSERT_TRUE(app);
    EXPECT_EQ(*app, (Activation::App{"org.example.Chat", "Chat", entry, 21}));
    EXPECT_FALSE(Activation::runningApp(22));
    EXPECT_EQ(Activation::runningApps(), QList<Activation::App>{*Activation::runningApp(20)});
}
