#include "Brevanto/Application.h"
#include "Bridge/BrowserExtension.h"
#include "Bridge/Frames.h"
#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"
#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Ranking/TakenBack.h"
#include "Shell/RunningCopy.h"
#include "Store/PrefsKeys.h"
#include "Support/ChromiumFixtures.h"
#include "Support/CraftedLists.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// The real bundle run as a user would: a home with a Chromium installed the Linux way, the
// application started, links handed to it by later starts, and SIGTERM to end it.

namespace {

// Child processes need real time to start and work; these bounds are far above what any of it
// takes, and only a fault reaches them.
constexpr int graceMs = 60000;

// Waits, within the grace, until ready says so.
bool eventually(const std::function<bool()>& ready) {
    QElapsedTimer waited;
    waited.start();
    while (!ready()) {
        if (waited.elapsed() > graceMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The user's world: Chromium's profiles Default and Work ("Profile 1"), its program recording
// the arguments of every start in a file of its own, and the rule example.com → Work.
class UserWorld {
public:
    UserWorld() {
        for (const QString folder : {"run", "records"})
            ::chmod(QFile::encodeName(home.makeFolder(folder)).constData(), 0700);
        const QString program = home.write(
            "bin/chromium", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + home.path().toUtf8() + "/records/$$\"\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        home.write(".local/share/applications/chromium.desktop", desktopEntry("Chromium", program + " %U"));
        home.write(".config/chromium/Local State",
                   R"({"profile":{"info_cache":{"Default":{"name":"Personal"},"Profile 1":{"name":"Work"}}}})");
        for (const QString profile : {"Default", "Profile 1"})
            ChromiumHistory(home.path() + "/.config/chromium/" + profile)
                .url(1, "https://github.com/")
                .visit(1, chromeTime(Clock::now() - 3600), Transition::link | Transition::whole);
        UserDefaults defaults("com.quorvel.brevanto", home.path() + "/.config/Brevanto");
        defaults.set(PrefsKeys::rules, QVariantMap{{"example.com", "org.chromium.Chromium|Profile 1"}});
        defaults.set(PrefsKeys::firstRunDone, true);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        environment.insert("TMPDIR", home.path());
        environment.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        environment.insert("BV_LOGS", home.path() + "/logs");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // The application shows its panel: Qt Quick's leaks that LeakSanitizer cannot follow.
        environment.insert("LSAN_OPTIONS", "suppressions=" BREVANTO_LSAN_SUPPRESSIONS ":fast_unwind_on_malloc=0");
        for (const auto& [name, value] : variables) {
            if (value)
                environment.insert(name, *value);
            else
                environment.remove(name);
        }
        return environment;
    }

    QString socket() const { return runtime + "/Brevanto/" + RunningCopy::socketName; }
    QString registration(qint64 pid) const { return runtime + "/Brevanto/applications/" + QString::number(pid); }

    // Starts the program, which stays.
    std::unique_ptr<QProcess> launch(const QStringList& arguments = {}) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        // As from a terminal: a test run in the background must not hand its ignored signals on.
        process->setChildProcessModifier([] {
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGHUP, SIG_DFL);
        });
        process->start(BREVANTO_EXECUTABLE, arguments);
        EXPECT_TRUE(process->waitForStarted(graceMs));
        return process;
    }
    // Runs the program to its end; its status.
    int run(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(BREVANTO_EXECUTABLE, arguments);
        EXPECT_TRUE(process.waitForFinished(graceMs));
        EXPECT_EQ(process.readAllStandardError(), "");
        return process.exitCode();
    }

    // The arguments of the browser's starts so far, one list per start.
    QList<QStringList> records() const {
        QList<QStringList> all;
        for (const QFileInfo& file : QDir(home.path() + "/records").entryInfoList(QDir::Files, QDir::Time)) {
            QFile record(file.filePath());
            record.open(QIODevice::ReadOnly);
            all << QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return all;
    }

    // Ends the application as `--quit` does (SIGTERM), or as Ctrl+C or a closed terminal does;
    // its status, 0 when it quit as asked.
    int quit(QProcess& application, int signal = SIGTERM) const {
        ::kill(pid_t(application.processId()), signal);
        EXPECT_TRUE(application.waitForFinished(graceMs));
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_FALSE(QFileInfo::exists(socket()));
        EXPECT_FALSE(QFileInfo::exists(registration(application.processId())));
        return application.exitCode();
    }

    TestHome home;
    // Variables set differently from the above, or removed (nothing).
    std::map<QString, std::optional<QString>> variables;
    // Where the program's runtime folder is expected.
    QString runtime = home.path() + "/run";
};

const QStringList workLink{"--profile-directory=Profile 1", "--", "https://example.com/x"};

}

TEST(Application, LinksFromLaterStartsOpenInTheirProfile) {
    UserWorld world;
    const auto application = world.launch();
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(world.socket()); }));
    // Registered once its application object is made, a moment after the socket.
    const qint64 pid = application->processId();
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(world.registration(pid)); }));

    EXPECT_EQ(world.run({"https://example.com/x"}), 0);
    ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
    EXPECT_EQ(world.records().front(), workLink);
    // A start without links only asks for the panel.
    EXPECT_EQ(world.run({}), 0);
    EXPECT_EQ(application->state(), QProcess::Running);

    EXPECT_EQ(world.quit(*application), 0);
}

// Planted places that once made every reading of applications endless: the link handed over is
// opened all the same, and SIGTERM still ends the application.
TEST(Application, APipeForMimeappsListAndLinkedFoldersNeitherHoldALinkNorTheEnd) {
    UserWorld world;
    const QString applications = world.home.path() + "/.local/share/applications";
    ASSERT_TRUE(QFile::link(".", applications + "/again"));
    ASSERT_TRUE(QFile::link(".", applications + "/more"));
    world.home.makeFolder(".config");
    ASSERT_EQ(::mkfifo(QFile::encodeName(world.home.path() + "/.config/mimeapps.list").constData(), 0600), 0);

    const auto application = world.launch();
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(world.socket()); }));
    EXPECT_EQ(world.run({"https://example.com/x"}), 0);
    ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
    EXPECT_EQ(world.records().front(), workLink);
    EXPECT_EQ(world.quit(*application), 0);
}

TEST(Application, WithNoneRunningALinkStartsTheApplication) {
    UserWorld world;
    const auto application = world.launch({"https://example.com/x"});
    ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
    EXPECT_EQ(world.records().front(), workLink);
    EXPECT_TRUE(QFileInfo::exists(world.socket()));
    EXPECT_EQ(application->state(), QProcess::Running);
    EXPECT_EQ(world.quit(*application), 0);
}

// A fresh home: Chromium and Firefox ESR installed, neither ever started, so no profile folder.
// A link still reaches a browser, which makes its own first profile: no profile argument.
TEST(Application, ALinkWithNoProfileYetOpensInAnInstalledBrowser) {
    UserWorld world;
    ASSERT_TRUE(QDir(world.home.path() + "/.config/chromium").removeRecursively());
    const QString firefox = world.home.write("bin/firefox-esr",
                                             "#!/bin/sh\nprintf '%s\\n' firefox \"$@\" > \""
                                                 + world.home.path().toUtf8() + "/records/$$\"\n");
    QFile::setPermissions(firefox, QFile::permissions(firefox) | QFileDevice::ExeOwner);
    world.home.write(".local/share/applications/firefox-esr.desktop", desktopEntry("Firefox ESR", firefox + " %u"));
    // None of the machine's own browsers.
    world.variables["XDG_DATA_DIRS"] = world.home.makeFolder("usr/share");

    const auto application = world.launch({"https://example.com/x"});
    ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
    EXPECT_EQ(world.records().front(), QStringList{"https://example.com/x"});

    // The browser that was the default before comes first.
    UserDefaults("com.quorvel.brevanto", world.home.path() + "/.config/Brevanto")
        .set(PrefsKeys::previousBrowser, QString("org.mozilla.firefox"));
    EXPECT_EQ(world.run({"https://example.com/y"}), 0);
    ASSERT_TRUE(eventually([&] { return world.records().size() == 2; }));
    EXPECT_TRUE(world.records().contains(QStringList({"firefox", "https://example.com/y"})));
    EXPECT_EQ(world.quit(*application), 0);
}

TEST(Application, AStartThatGetsNoAnswerSaysSo) {
    // The lock is held, but nothing serves the socket.
    UserWorld world;
    const QString folder = world.home.makeFolder("run/Brevanto");
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const int lock =
        ::open(QFile::encodeName(folder + "/application.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    QProcess process;
    process.setProcessEnvironment(world.environment());
    process.start(BREVANTO_EXECUTABLE, {"https://example.com/x"});
    ASSERT_TRUE(process.waitForFinished(graceMs));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()), RunningCopy::noAnswer() + "\n");
    EXPECT_TRUE(world.records().isEmpty());
    ::close(lock);
}

TEST(Application, WithoutASessionRuntimeFolderTheLockAndSocketStayTheUsersOwn) {
    // Another user made the shared temporary place first: a folder open to all, or a link.
    const struct {
        const char* what;
        std::function<void(const QString& shared)> plant;
    } cases[] = {
        {"a folder of another user's, open to all",
         [](const QString& shared) {
             ASSERT_TRUE(QDir().mkdir(shared));
             ASSERT_EQ(::chown(QFile::encodeName(shared).constData(), 4242, 4242), 0) << "tests run as root";
             ::chmod(QFile::encodeName(shared).constData(), 0777);
         }},
        {"a link of another user's",
         [](const QString& shared) {
             ASSERT_TRUE(QFile::link(shared + "-elsewhere", shared));
             ASSERT_EQ(::lchown(QFile::encodeName(shared).constData(), 4242, 4242), 0) << "tests run as root";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserWorld world;
        world.variables["XDG_RUNTIME_DIR"] = std::nullopt;
        world.variables["XDG_STATE_HOME"] = world.home.path() + "/.local/state";
        world.runtime = world.home.path() + "/.local/state/Brevanto/runtime";
        // The temporary folder is the home (TMPDIR).
        const QString shared = world.home.path() + "/runtime-" + QString::number(::geteuid());
        c.plant(shared);

        const auto application = world.launch();
        ASSERT_TRUE(eventually([&] { return QFileInfo::exists(world.socket()); }));
        EXPECT_TRUE(QFileInfo::exists(world.runtime + "/Brevanto/" + RunningCopy::lockName));
        struct stat folder {};
        ASSERT_EQ(::lstat(QFile::encodeName(world.runtime).constData(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode) && (folder.st_mode & 0777) == 0700);
        const qint64 pid = application->processId();
        EXPECT_TRUE(eventually([&] { return QFileInfo::exists(world.registration(pid)); }));

        // A second start hands its link over rather than becoming a second application.
        EXPECT_EQ(world.run({"https://example.com/x"}), 0);
        ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
        EXPECT_EQ(world.records().front(), workLink);

        QProcess quit;
        quit.setProcessEnvironment(world.environment());
        quit.start(BREVANTO_EXECUTABLE, {"--quit"});
        ASSERT_TRUE(quit.waitForFinished(graceMs));
        EXPECT_EQ(QString::fromUtf8(quit.readAllStandardOutput()), "✓ Brevanto quit.\n");
        EXPECT_EQ(quit.exitCode(), 0);
        ASSERT_TRUE(application->waitForFinished(graceMs));
        EXPECT_EQ(application->exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(world.socket()));
        // Nothing of the program's went into the shared place.
        EXPECT_TRUE(QDir(shared).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// A socket's address holds about 107 bytes. A home of 120 characters puts every socket of the
// program past that, in a session's runtime folder in the home as in the stand-in: a later start
// still hands its link over, and the extension's host still reaches the application.
TEST(Application, AHomeWithALongPathStillHandsLinksOverAndServesTheExtension) {
    for (const bool session : {true, false}) {
        SCOPED_TRACE(session ? "with a session's runtime folder" : "without one");
        UserWorld world;
        // The home by a longer name, and every folder of the program in it.
        QString home = world.home.path() + "/h";
        while (home.size() < 120)
            home += u'h';
        ASSERT_TRUE(QFile::link(world.home.path(), home));
        world.variables["HOME"] = home;
        world.variables["XDG_CACHE_HOME"] = home + "/.cache";
        world.variables["XDG_CONFIG_HOME"] = home + "/.config";
        world.variables["XDG_DATA_HOME"] = home + "/.local/share";
        world.variables["XDG_STATE_HOME"] = home + "/.local/state";
        world.runtime = session ? home + "/run" : home + "/.local/state/Brevanto/runtime";
        world.variables["XDG_RUNTIME_DIR"] =
            session ? std::optional(world.runtime) : std::optional<QString>(std::nullopt);
        const QByteArray token = "long-home-0123456789abcdefXYZ";
        world.home.write(".config/chromium/Default/Local Extension Settings/" + BrowserExtension::ids().front()
                             + "/000003.log",
                         "\x01leveldb " + token);

        const auto application = world.launch();
        ASSERT_TRUE(eventually([&] { return QFileInfo::exists(world.socket()); }));
        EXPECT_TRUE(eventually([&] { return QFileInfo::exists(world.registration(application->processId())); }));
        EXPECT_EQ(world.run({"https://example.com/x"}), 0);
        ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
        EXPECT_EQ(world.records().front(), workLink);

        // The host a Chromium browser starts, with the extension's hello.
        QProcess host;
        host.setProcessEnvironment(world.environment());
        host.start(BREVANTO_EXECUTABLE, {"chrome-extension://" + BrowserExtension::ids().front() + "/"});
        ASSERT_TRUE(host.waitForStarted(graceMs));
        host.write(BrowserExtension::frame(Protocol::line({{"hello", QString::fromLatin1(token)}}).trimmed()));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        const auto framed = [&] {
            quint32 length = 0;
            if (out.size() >= 4)
                std::memcpy(&length, out.constData(), 4);
            return out.size() >= 4 && out.size() >= 4 + qsizetype(length);
        };
        while (!framed() && waited.elapsed() < graceMs && host.waitForReadyRead(graceMs))
            out += host.readAllStandardOutput();
        ASSERT_TRUE(framed()) << out.toStdString();
        const auto hello = Protocol::message(out.mid(4));
        ASSERT_TRUE(hello) << out.toStdString();
        EXPECT_TRUE(hello->value("app").toBool()) << out.toStdString();
        EXPECT_TRUE(hello->value("profile").toString().endsWith("Personal")) << out.toStdString();
        host.closeWriteChannel();
        EXPECT_TRUE(host.waitForFinished(graceMs));

        const int status = world.quit(*application);
        EXPECT_EQ(status, 0) << application->readAllStandardError().toStdString();
    }
}

TEST(Application, CraftedPropertyListsNeitherStopTheStartNorAreLost) {
    // 200,000 levels: libplist's recursion overflowed the stack on each, at every start.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"XML", nestedXml(200000)},
        {"binary", nestedBinary(200000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UserWorld world;
        const QString applications = world.home.makeFolder("Applications");
        world.variables["BREVANTO_APPLICATION_FOLDERS"] = applications;
        // Without its preferences the application shows first-run setup again, and ended while
        // that window shows it leaves Qt's engine to LeakSanitizer, as any first start does; that
        // is not what this test is about.
        world.variables["LSAN_OPTIONS"] = "detect_leaks=0";
        world.home.write("Applications/Deep.app/Contents/Info.plist", c.bytes);
        const QString preferences = world.home.path() + "/.config/Brevanto/com.quorvel.brevanto.plist";
        world.home.write(".config/Brevanto/com.quorvel.brevanto.plist", c.bytes);

        // The bundle is skipped; the browsers are listed as ever.
        QProcess browsers;
        browsers.setProcessEnvironment(world.environment());
        browsers.start(BREVANTO_EXECUTABLE, {"--browsers"});
        ASSERT_TRUE(browsers.waitForFinished(graceMs));
        EXPECT_EQ(browsers.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(browsers.exitCode(), 0);
        const QString listed = QString::fromUtf8(browsers.readAllStandardOutput());
        EXPECT_TRUE(listed.endsWith("\n1 browser, 2 profiles\n")) << listed.toStdString();
        EXPECT_FALSE(listed.contains("Deep")) << listed.toStdString();

        // The application starts; the preferences it cannot read are kept aside, and it says so.
        const auto application = world.launch();
        ASSERT_TRUE(eventually([&] { return QFileInfo::exists(world.socket()); }));
        ASSERT_TRUE(eventually([&] { return QFileInfo::exists(preferences + ".damaged"); }));
        // Registered once it takes SIGTERM as its quit.
        const qint64 pid = application->processId();
        ASSERT_TRUE(eventually([&] { return QFileInfo::exists(world.registration(pid)); }));
        const int status = world.quit(*application);
        const QString logged = QString::fromUtf8(application->readAllStandardError());
        EXPECT_EQ(status, 0) << logged.toStdString();
        EXPECT_TRUE(logged.contains("com.quorvel.brevanto could not be decoded; the file is kept aside as "
                                    "com.quorvel.brevanto.plist.damaged"))
            << logged.toStdString();
        QFile aside(preferences + ".damaged");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_TRUE(aside.readAll() == c.bytes);
    }
}

// A move of a link that had loaded records it as taken back from the profile it left; the
// preferences are written in batches, and SIGTERM, SIGINT or SIGHUP straight after the answer
// still finds it on disk once the application has ended, and no socket left behind.
TEST(Application, EndedBySignalRightAfterAMoveLeavesItsRecordWritten) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        UserWorld world;
        const QString socketPath = world.home.path() + "/run/extension.sock";
        world.variables["BV_SOCKET"] = socketPath;
        // The extension's hello token, as its storage in the Personal profile holds it.
        const QByteArray token = "sigterm-0123456789abcdefXYZ";
        world.home.write(".config/chromium/Default/Local Extension Settings/" + BrowserExtension::ids().front()
                             + "/000003.log",
                         "\x01leveldb " + token);

        const auto application = world.launch();
        // The file is there from the bind, a moment before the server listens.
        int fd = -1;
        ASSERT_TRUE(eventually([&] { return (fd = Unix::connectToServer(socketPath)) >= 0; }));
        Unix::LineSplitter lines;
        const auto answer = [&](const char* member) -> std::optional<QJsonObject> {
            QElapsedTimer waited;
            waited.start();
            char buffer[4096];
            while (waited.elapsed() < graceMs) {
                while (const auto line = lines.takeLine()) {
                    const auto message = Protocol::message(*line);
                    if (message && message->contains(QLatin1String(member)))
                        return message;
                }
                pollfd wanted{fd, POLLIN, 0};
                if (::poll(&wanted, 1, 100) <= 0)
                    continue;
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return std::nullopt;
                lines.add(QByteArrayView(buffer, got));
            }
            return std::nullopt;
        };
        ASSERT_TRUE(Unix::sendAll(fd, Protocol::line({{"hello", QString::fromLatin1(token)}, {"version", "0.2.0"}})));
        const auto hello = answer("app");
        ASSERT_TRUE(hello);
        EXPECT_TRUE(hello->value("profile").toString().endsWith("Personal")) << Protocol::line(*hello).toStdString();

        // The rule sends example.com to Work: the link moves, after it had loaded in its tab.
        ASSERT_TRUE(Unix::sendAll(fd,
                                  Protocol::line({{"id", 1},
                                                  {"route", "https://example.com/y"},
                                                  {"from", "https://github.com/"},
                                                  {"wait", 10000},
                                                  {"via", "tab"}})));
        const auto moved = answer("id");
        ASSERT_TRUE(moved);
        EXPECT_TRUE(moved->value("moved").toBool()) << Protocol::line(*moved).toStdString();
        EXPECT_EQ(world.quit(*application, signal), 0);
        ::close(fd);

        UserDefaults defaults("com.quorvel.brevanto", world.home.path() + "/.config/Brevanto");
        const auto stored = defaults.value(PrefsKeys::takenBack);
        ASSERT_TRUE(stored);
        const QList<TakenBack> records = TakenBack::decodeList(stored->toByteArray());
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records.front().url, "https://example.com/y");
        EXPECT_EQ(records.front().profile, "org.chromium.Chromium|Default");
    }
}

TEST(Application, KeepsToTheXdgFoldersAndMovesOlderPreferencesOnce) {
    UserWorld world;
    // The preferences where earlier versions kept them.
    const QString home = world.home.path();
    const QString moved = home + "/.config/Brevanto/com.quorvel.brevanto.plist";
    const QString old = home + "/Library/Preferences/com.quorvel.brevanto.plist";
    QFile written(moved);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    written.close();
    ASSERT_TRUE(QDir().mkpath(home + "/Library/Preferences"));
    ASSERT_TRUE(QFile::rename(moved, old));
    // Firefox is installed, but this user never ran it.
    const QString firefox = world.home.program("bin/firefox-esr");
    world.home.write(".local/share/applications/firefox-esr.desktop", desktopEntry("Firefox ESR", firefox + " %u"));

    // The first run that reads them moves them, as they are.
    QProcess route;
    route.setProcessEnvironment(world.environment());
    route.start(BREVANTO_EXECUTABLE, {"--route", "https://example.com/x"});
    ASSERT_TRUE(route.waitForFinished(graceMs));
    EXPECT_EQ(route.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(old));
    QFile read(moved);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_TRUE(read.readAll() == bytes);

    // The application follows them (the rule sends the link to Work).
    const auto application = world.launch({"https://example.com/x"});
    ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
    EXPECT_EQ(world.records().front(), workLink);
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(world.registration(application->processId())); }));
    EXPECT_EQ(world.quit(*application), 0);

    // Its own data in the XDG data folder; no folder of a macOS home, none of a browser never run.
    EXPECT_TRUE(QFileInfo(home + "/.local/share/Brevanto").isDir());
    for (const char* none : {"/Library/Application Support", "/Library/Group Containers", "/.mozilla",
                             "/.config/mozilla", "/Library/Preferences/com.quorvel.brevanto.plist"})
        EXPECT_FALSE(QFileInfo::exists(home + none)) << none;
}

// A home without Safari: no app-group folder or socket for Safari's extension, no scripts folder
// for a helper nothing here runs, no work for a system search there is none of.
TEST(Application, MakesNothingAndDoesNoWorkForWhatThisComputerLacks) {
    UserWorld world;
    const QString data = world.home.path() + "/.local/share/Brevanto";
    const auto application = world.launch({"https://example.com/x"});
    // The link went to its profile: the index was built and followed.
    ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(data + "/extension.sock"); }));
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(world.registration(application->processId())); }));
    EXPECT_EQ(world.quit(*application), 0);

    EXPECT_EQ(QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter("K8TQ2ZX5WM"), QStringList());
    EXPECT_FALSE(QFileInfo::exists(data + "/Application Scripts"));
    const QString logged = QString::fromUtf8(application->readAllStandardError());
    EXPECT_FALSE(logged.contains("Spotlight")) << logged.toStdString();
}

// The XDG variables name the folders wherever they point: the preferences (and Chromium's data,
// which follows the same variable) in $XDG_CONFIG_HOME, the application's own data in
// $XDG_DATA_HOME (where Chromium's desktop entry is found too), and nothing at their places in
// the home.
TEST(Application, FollowsTheXdgVariablesWhereverTheyPoint) {
    UserWorld world;
    const QString home = world.home.path();
    ASSERT_TRUE(QDir().rename(home + "/.config", home + "/settings"));
    ASSERT_TRUE(QDir().rename(home + "/.local/share", home + "/shared"));
    world.variables["XDG_CONFIG_HOME"] = home + "/settings";
    world.variables["XDG_DATA_HOME"] = home + "/shared";

    // The rule read from the moved preferences sends the link to Work.
    const auto application = world.launch({"https://example.com/x"});
    ASSERT_TRUE(eventually([&] { return world.records().size() == 1; }));
    EXPECT_EQ(world.records().front(), workLink);
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(home + "/shared/Brevanto/extension.sock"); }));
    EXPECT_TRUE(eventually([&] { return QFileInfo::exists(world.registration(application->processId())); }));
    EXPECT_EQ(world.quit(*application), 0);

    EXPECT_TRUE(QFileInfo::exists(home + "/settings/Brevanto/com.quorvel.brevanto.plist"));
    for (const char* none : {"/.config", "/.local/share/Brevanto", "/Library"})
        EXPECT_FALSE(QFileInfo::exists(home + none)) << none;
}

// No display, one that does not answer, or a Wayland session Qt has no support for here (Debian's
// Qt without qt6-wayland): one line, status 1, nothing left behind, where Qt would abort.
TEST(Application, WithoutADisplayItSaysSoInOneLineAndTheCommandLineStillWorks) {
    struct Case {
        std::optional<QString> display;
        std::optional<QString> wayland;
        QString said;
    };
    // With Qt's Wayland platform installed, Qt itself answers for a Wayland session.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    const bool waylandInstalled = !QDir(plugins).entryList({"libqwayland*.so"}).isEmpty();
    UserWorld world;
    const Case cases[] = {
        {std::nullopt, std::nullopt, Application::needsDesktop()},
        {":9876", std::nullopt, Application::cannotOpenDisplay(":9876")},
        {std::nullopt, "wayland-0", Application::cannotOpenDisplay({})},
        {":9876", "wayland-0", Application::cannotOpenDisplay(":9876")},
    };
    for (const Case& each : cases) {
        if (each.wayland && waylandInstalled)
            continue;
        SCOPED_TRACE(each.said.toStdString());
        world.variables["DISPLAY"] = each.display;
        world.variables["WAYLAND_DISPLAY"] = each.wayland;
        world.variables["QT_QPA_PLATFORM"] = std::nullopt;
        world.variables["QT_PLUGIN_PATH"] = std::nullopt;
        QProcess application;
        application.setProcessEnvironment(world.environment());
        application.setWorkingDirectory(world.home.path());
        application.start(BREVANTO_EXECUTABLE, {"https://example.com/x"});
        ASSERT_TRUE(application.waitForFinished(graceMs));
        EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(application.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(application.readAllStandardError()), each.said + "\n");
        EXPECT_EQ(application.readAllStandardOutput(), "");
        EXPECT_FALSE(QFileInfo::exists(world.home.path() + "/core"));
        EXPECT_FALSE(QFileInfo::exists(world.socket()));
        EXPECT_TRUE(world.records().isEmpty());
    }

    QProcess browsers;
    browsers.setProcessEnvironment(world.environment());
    browsers.start(BREVANTO_EXECUTABLE, {"--browsers"});
    ASSERT_TRUE(browsers.waitForFinished(graceMs));
    EXPECT_EQ(browsers.exitCode(), 0);
    EXPECT_TRUE(browsers.readAllStandardOutput().endsWith("\n1 browser, 2 profiles\n"));
}
