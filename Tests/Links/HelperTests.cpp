/*
 * Exercises the helper script that the user saves: how its state is read from its text and
 * permissions, how its commands are run and their failures reported, and which arguments the
 * script itself accepts. Each test works in a temporary home, so the script is saved and run
 * there. The last test runs the real script text through the shell with the system programs
 * swapped for a recorder, which makes visible what would have been passed on.
 */
#include "Links/Helper.h"

#include "Support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSemaphore>

#include <gtest/gtest.h>

namespace {

// Saves text as the helper script, executable or not.
void save(const QByteArray& text, bool executable = true) {
    const auto file = Helper::url();
    // An ASSERT here leaves just this function, not the test that called it, which would go on
    // with whatever file is there.
    ASSERT_TRUE(file);
    QFile::remove(*file);
    QFile out(*file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    out.close();
    // Sets the permissions outright, so the outcome doesn't depend on the defaults for new files.
    // Without the owner's execute bit the script counts as missing.
    QFile::setPermissions(*file,
                          QFile::ReadOwner | QFile::WriteOwner | (executable ? QFile::ExeOwner : QFile::Permissions()));
}

std::optional<QString> launched(const QString& app, const QStringList& arguments) {
    // Makes the asynchronous launch synchronous. The callback writes to locals by reference, which
    // holds because acquire() keeps this frame alive until release(). The callback has to come
    // from another thread or before launch returns, since this thread is blocked.
    QSemaphore done;
    std::optional<QString> error;
    Helper::launch(app, arguments, [&](std::optional<QString> reported) {
        error = reported;
        done.release();
    });
    done.acquire();
    return error;
}

}

TEST(Helper, StateOfTheSavedScript) {
    TestHome home;
    EXPECT_EQ(Helper::state(), Helper::State::missing);
    // Asking about the script makes no folder for it.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/.local/share/Brevanto/Application Scripts"));
    // Unlike state(), asking for the folder creates it.
    ASSERT_TRUE(Helper::folder());
    // Qt keeps permissions as one hexadecimal digit per class, with group and others in the last
    // two, so 0x0077 selects exactly their bits.
    EXPECT_EQ(QFile::permissions(*Helper::folder()) & 0x0077, 0);   // group and others: nothing
    // The first line must be the #! line, and the version may follow after blank lines. Versions
    // from 1 up are ready, 12 included; 0, a word or a number too large to read is outdated. No
    // version line, a missing execute bit or a byte that isn't UTF-8 makes the script missing. The
    // last row ties the text the app hands out to the state it expects.
    const struct {
        QByteArray text;
        bool executable;
        Helper::State state;
    } cases[] = {
        {"#!/bin/sh\n# Brevanto's helper, version 1.\n", true, Helper::State::ready},
        {"#!/bin/sh\n\n\n# Brevanto's helper, version 12.\nexit 0\n", true, Helper::State::ready},
        {"#!/bin/sh\n# Brevanto's helper, version 0.\n", true, Helper::State::outdated},
        {"#!/bin/sh\n# Brevanto's helper, version x.\n", true, Helper::State::outdated},
        {"#!/bin/sh\n# Brevanto's helper, version 99999999999999.\n", true, Helper::State::outdated},
        {"#!/bin/sh\n# Brevanto's helper, version 1.\n", false, Helper::State::missing},
        {"# Brevanto's helper, version 1.\n#!/bin/sh\n", true, Helper::State::missing},
        {"#!/bin/sh\n", true, Helper::State::missing},
        {"#!/bin/sh\n# Brevanto's helper, version 1.\xff\n", true, Helper::State::missing},
        {Helper::contents().toUtf8(), true, Helper::State::ready},
    };
    for (const auto& c : cases) {
        save(c.text, c.executable);
        EXPECT_EQ(Helper::state(), c.state) << c.text.constData();
        EXPECT_EQ(Helper::current(), c.state == Helper::State::ready) << c.text.constData();
    }
}

TEST(Helper, RunsTheSavedScript) {
    TestHome home;
    // With no script saved a launch reports a sentence for the user, while tabs merely gives no
    // value.
    EXPECT_EQ(launched("/Applications/Chrome.app", {}), "Brevanto's helper isn't saved");
    EXPECT_FALSE(Helper::tabs("front", "com.google.Chrome", {}, 5));

    // Answers by its command: prints its arguments, refuses control, or never ends.
    save("#!/bin/sh\n# Brevanto's helper, version 1.\n"
         "case \"$1\" in\n"
         "front) printf '%s\\n' \"$@\"; printf '\\n\\n' ;;\n"
         "refused) echo 'execution error: Not authorised (-1743)' >&2; exit 1 ;;\n"
         "quiet) exit 3 ;;\n"
         "slow) exec sleep 30 ;;\n"
         "launch) echo 'launch: -1743' >&2; exit 1 ;;\n"
         "esac\n");
    // The script prints its arguments one per line and then blank lines; the expected text has no
    // line end left, so the output is trimmed. The 5 is the time limit in seconds.
    EXPECT_EQ(Helper::tabs("front", "com.google.Chrome", {"a b"}, 5), "front\ncom.google.Chrome\na b");
    EXPECT_FALSE(Helper::denied());
    // The code -1743 in the error output is how macOS reports a refused automation request, and it
    // is what sets denied().
    EXPECT_FALSE(Helper::tabs("refused", "com.google.Chrome", {}, 5));
    EXPECT_TRUE(Helper::denied());
    // A failed launch hands back the script's error output as it stands, line end included.
    EXPECT_EQ(launched("/Applications/Chrome.app", {}), "launch: -1743\n");
    EXPECT_TRUE(Helper::denied());   // a launch never changes it
    // A failure without that code clears the mark again, so denied() describes the latest tabs
    // call.
    EXPECT_FALSE(Helper::tabs("quiet", "com.google.Chrome", {}, 5));
    EXPECT_FALSE(Helper::denied());
    // The limit of 0.2 seconds passes long before the sleep ends. The script uses exec, so the
    // sleep takes the place of the shell and no child is left behind when that process is ended.
    EXPECT_FALSE(Helper::tabs("slow", "com.google.Chrome", {}, 0.2));
}

// The script's own checks, run with the system's launchers replaced by ones that record what they
// were given.
TEST(Helper, ScriptChecksWhatItIsGiven) {
    TestHome home;
    const QString record = home.path() + "/record";
    // Writes its arguments one per line and then its standard input, so a script text that is
    // piped in shows up right after them.
    const QString recorder =
        home.write("bin/recorder", "#!/bin/sh\n{ printf '%s\\n' \"$@\"; cat; } > \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString text = Helper::contents();
    EXPECT_TRUE(text.startsWith("#!/bin/sh\n# Brevanto's helper, version 1.\n# macOS lets an App Store app"));
    EXPECT_TRUE(text.contains("\n#    close BROWSER WINDOW TAB URL closes that one tab, if it still shows URL\n"));
    EXPECT_TRUE(text.contains("\n#    front BROWSER                prints the front tab's address and ids\n"));
    // Works as long as the script names both programs by these full paths; another spelling would
    // start the real ones.
    text.replace("/usr/bin/osascript", recorder).replace("/usr/bin/open", recorder);
    const QString script = home.write("helper.sh", text.toUtf8());

    // Status 2 with nothing recorded is a refusal by the script itself. An application must be a
    // full path ending in .app, and a browser identifier with a space, a quote or $( is turned
    // away before any program starts. The link with a quote in it is accepted, since it travels as
    // an argument and not as part of the script text.
    const struct {
        QStringList arguments;
        int status;
        QString recorded;   // empty: nothing ran
    } cases[] = {
        {{"launch", "/Applications/My Chrome.app", "--profile-directory=Profile 1", "--", "https://a.example/"},
         0,
         "-n\n-a\n/Applications/My Chrome.app\n--args\n--profile-directory=Profile 1\n--\nhttps://a.example/\n"},
        {{"launch", "Chrome.app"}, 2, ""},
        {{"launch", "/Applications/Chrome"}, 2, ""},
        {{"launch"}, 2, ""},
        {{"front", "com.google.Chrome"},
         0,
         "-\nfront\ncom.google.Chrome\non run argv\nwith timeout of 3 seconds\ntell application id "
         "\"com.google.Chrome\"\n    set w to front window\n"},
        {{"switch", "com.google.Chrome", "https://a.example/\"; do shell script \"id"}, 0, "-\nswitch\n"},
        {{"front", "com.google Chrome"}, 2, ""},
        {{"front", "com.google\"Chrome"}, 2, ""},
        {{"front", "com.google.Chrome$(id)"}, 2, ""},
        {{"front", ""}, 2, ""},
        {{"front"}, 2, ""},
        {{"open", "com.google.Chrome"}, 2, ""},
        {{}, 2, ""},
    };
    for (const auto& c : cases) {
        // Otherwise the record of the case before could pass for this one's.
        QFile::remove(record);
        QProcess shell;
        // The recorder reads its input to the end, so a launch that inherited an open pipe would
        // leave it waiting.
        shell.setStandardInputFile(QProcess::nullDevice());
        shell.start("/bin/sh", QStringList{script} + c.arguments);
        ASSERT_TRUE(shell.waitForFinished(20000));
        const QString what = c.arguments.join(' ');
        EXPECT_EQ(shell.exitCode(), c.status) << what.toStdString();
        QFile recorded(record);
        if (c.recorded.isEmpty()) {
            EXPECT_FALSE(recorded.exists()) << what.toStdString();
            continue;
        }
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << what.toStdString();
        // Compares just the beginning, because the rest of the piped script follows in the record.
        EXPECT_TRUE(QString::fromUtf8(recorded.readAll()).startsWith(c.recorded)) << what.toStdString();
    }
}
