#include "Brevanto/Entry.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Simulation/PopularSites.h"
#include "Support/Bundles.h"
#include "Support/ChromiumFixtures.h"
#include "Support/ExtensionPeers.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of the home for this user alone, as a runtime folder must be.
QString privateFolder(const TestHome& home, const QString& relative) {
    const QString folder = home.makeFolder(relative);
    for (QString path = folder; path != home.path(); path = QFileInfo(path).path())
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return folder;
}

struct Finished {
    int status;
    QString out;
    QString err;
};

Finished run(const QString& program, const QStringList& arguments = {},
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The environment of a run whose caches, temporary files and runtime folder stay inside the
// test's home.
QProcessEnvironment inside(const TestHome& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    environment.insert("TMPDIR", home.path());
    environment.insert("XDG_RUNTIME_DIR", privateFolder(home, "run"));
    return environment;
}

// The application as a later start finds it running: the test holds the lock and serves the
// socket, answering each start as the application would.
class RunningStandIn {
public:
    explicit RunningStandIn(const TestHome& home) : folder_(privateFolder(home, "run/Brevanto")) {
        lock_ =
            ::open(QFile::encodeName(folder_ + "/application.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0);
        server_ = std::make_unique<FakeApplication>(folder_ + "/application.sock");
    }
    ~RunningStandIn() { ::close(lock_); }

    // Runs the program, takes its request and answers it; the request, or nothing when none came.
    std::pair<Finished, std::optional<QJsonObject>> start(const QStringList& arguments,
                                                          const QProcessEnvironment& environment) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(BREVANTO_EXECUTABLE, arguments);
        std::optional<QJsonObject> request;
        if (const auto peer = server_->accept()) {
            request = peer->next();
            peer->send({{"ok", true}});
        }
        EXPECT_TRUE(process.waitForFinished(60000));
        return {{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                 QString::fromUtf8(process.readAllStandardError())},
                request};
    }

    // Runs the program to its end; whether it reached the socket.
    std::pair<Finished, bool> finish(const QStringList& arguments, const QProcessEnvironment& environment) {
        const Finished result = run(BREVANTO_EXECUTABLE, arguments, environment);
        return {result, server_->accept(0) != nullptr};
    }

private:
    QString folder_;
    int lock_ = -1;
    std::unique_ptr<FakeApplication> server_;
};

}

TEST(Entry, TheBundleNamesTheProgram) {
    const QString executable = BREVANTO_EXECUTABLE;
    const auto bundle = Bundle::containing(executable);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->endsWith("/Brevanto.app"));
    const auto info = Bundle::infoDictionary(*bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("CFBundleIdentifier").toString(), "com.quorvel.brevanto");
    EXPECT_EQ(info->value("CFBundleExecutable").toString(), "Brevanto");
}

TEST(Entry, WithoutABundleItPrintsTheModesAndFails) {
    TestHome home;
    // The program itself: outside its bundle the launcher would find nothing to become.
    const QString copy = home.path() + "/Brevanto";
    ASSERT_TRUE(QFile::copy(BREVANTO_PROGRAM, copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    const Finished result = run(copy);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, Entry::usageLine() + "\n");
    // A mistyped option is named, there as inside the bundle.
    const Finished typo = run(copy, {"--nothing"});
    EXPECT_EQ(typo.status, 2);
    EXPECT_EQ(typo.err, "Unknown option --nothing.\n" + Entry::usageLine() + "\n");
    EXPECT_EQ(typo.out, "");
}

TEST(Entry, TheListOfModesNamesEveryModeWithItsArgument) {
    EXPECT_EQ(Entry::usageLine(),
              "Modes: --find <text>, --route <link>, --check [id=version,...], --clean <link> [e-mail], "
              "--expand <link>, --origin <process number>, --order [smart|mostUsed|lastUsed|openFirst|alphabetical], "
              "--browsers, --profiles, --quit, --snapshot <dir>, --selftest; add --simulate for made-up data.");
    const Finished help = run(BREVANTO_EXECUTABLE, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, Entry::usageLine() + "\n");
    EXPECT_EQ(help.err, "");
}

TEST(Entry, AFirstSimulatedStartWithoutANetworkUsesTheShippedLists) {
    // An empty cache on a machine without a network (the test home's proxy is a closed port).
    TestHome home;
    const Finished result = run(BREVANTO_EXECUTABLE, {"--simulate", "--browsers"}, inside(home));
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(result.err.startsWith("Simulated browser data in ")) << result.err.toStdString();
    EXPECT_TRUE(result.out.endsWith("\n3 browsers, 7 profiles\n")) << result.out.toStdString();
    // The bundle's copies became the cached ones, as they ship.
    const QString seeds = QFileInfo(BREVANTO_EXECUTABLE).absolutePath() + "/../Resources/Seeds/";
    for (const char* list : {"tranco-latest.json", "tranco-top1k.csv", "adult-hosts.txt"}) {
        QFile shipped(seeds + list);
        QFile cached(home.cache() + "/" + list);
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly) && cached.open(QIODevice::ReadOnly)) << list;
        EXPECT_TRUE(shipped.readAll() == cached.readAll()) << list;
    }
}

TEST(Entry, ArgumentRules) {
    TestHome home;
    const QString modes = Entry::usageLine() + "\n";
    const struct {
        QStringList arguments;
        int status;
        QString err;
    } cases[] = {
        {{"--find"}, 2, "--find needs an argument: --find <text>\n"},
        {{"--route"}, 2, "--route needs an argument: --route <link>\n"},
        // The link checks need their argument.
        {{"--clean"}, 2, "--clean needs an argument: --clean <link> [e-mail]\n"},
        {{"--clean", " "}, 2, "--clean needs an argument: --clean <link> [e-mail]\n"},
        {{"--expand"}, 2, "--expand needs an argument: --expand <link>\n"},
        {{"--origin"}, 2, "--origin needs an argument: --origin <process number>\n"},
        // An argument a mode cannot use is refused, naming what it takes.
        {{"--order", "nosuch"},
         2,
         "--order takes smart, mostUsed, lastUsed, openFirst or alphabetical, not “nosuch”.\n"},
        {{"--origin", "abc"}, 2, "--origin takes the number of a running process, not “abc”.\n"},
        {{"--origin", "-5"}, 2, "--origin takes the number of a running process, not “-5”.\n"},
        {{"--origin", "2147483647"},
         2,
         "--origin takes the number of a running process; no process 2147483647 is running.\n"},
        {{"--check", "garbage"},
         2,
         "--check takes id=version pairs joined by commas (com.google.Chrome=120.0,org.mozilla.firefox=130.0); "
         "“garbage” is not one.\n"},
        {{"--check", "a=1,=b"},
         2,
         "--check takes id=version pairs joined by commas (com.google.Chrome=120.0,org.mozilla.firefox=130.0); "
         "“=b” is not one.\n"},
        {{"--clean", "https://a.example/", "notanemail"},
         2,
         "--clean takes a link and, after it, an e-mail address; “notanemail” is not an e-mail address.\n"},
        // An option that names no mode is said to be unknown, never taken for the application.
        {{"--rout", "https://a.example/"}, 2, "Unknown option --rout.\n" + modes},
        {{"--frobnicate"}, 2, "Unknown option --frobnicate.\n" + modes},
        {{"--bridge", "--frobnicate"}, 2, "Unknown option --frobnicate.\n" + modes},
        {{"--browsers", "--verbose"}, 2, "Unknown option --verbose.\n" + modes},
        // A snapshot folder that cannot be made is named, and nothing is drawn.
        {{"--snapshot", "/dev/null/shots"},
         1,
         "Couldn't write snapshots into /dev/null/shots: the folder can't be made or written to.\n"},
    };
    for (const auto& c : cases) {
        const Finished result = run(BREVANTO_EXECUTABLE, c.arguments, inside(home));
        EXPECT_EQ(result.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, c.err) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << c.arguments.join(' ').toStdString();
    }
    // The self-test always runs against the simulated world, which cannot be made here.
    QProcessEnvironment nowhere = inside(home);
    nowhere.insert("TMPDIR", "/dev/null/tmp");
    nowhere.remove("XDG_RUNTIME_DIR");
    nowhere.insert("XDG_STATE_HOME", "/dev/null/state");
    const Finished selfTest = run(BREVANTO_EXECUTABLE, {"--selftest"}, nowhere);
    EXPECT_EQ(selfTest.status, 1);
    EXPECT_EQ(selfTest.err,
              "There is no folder of this user's alone to make the simulated world in (tried "
              "/dev/null/state/Brevanto/runtime).\n");
    EXPECT_TRUE(selfTest.out.isEmpty());
}

TEST(Entry, WithoutAModeABundledStartIsTheApplication) {
    // The application runs already: each start hands it what it was given, and ends.
    TestHome home;
    RunningStandIn running(home);
    const QJsonObject show{{"show", true}};
    const auto open = [](const QStringList& links) { return QJsonObject{{"open", QJsonArray::fromStringList(links)}}; };
    const struct {
        QStringList arguments;
        QJsonObject request;
    } cases[] = {
        {{}, show},
        {{"--profiles", "https://a.example/"}, open({"https://a.example/"})},
        // A mode counts only in first place; the words of ours are never links.
        {{"--bridge", "--browsers"}, show},
        {{"--bridge"}, show},
        {{"--snapshot"}, show},
        {{"https://a.example/1", "/tmp/a b.html", "https://b.example/2", "brevanto://panel"},
         open({"https://a.example/1", "file:///tmp/a%20b.html", "https://b.example/2", "brevanto://panel"})},
    };
    for (const auto& c : cases) {
        const auto [result, request] = running.start(c.arguments, inside(home));
        EXPECT_EQ(result.status, 0) << c.arguments.join(' ').toStdString() << ": " << result.err.toStdString();
        EXPECT_EQ(request, c.request) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, "") << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.out, "") << c.arguments.join(' ').toStdString();
    }
}

// What a user types out of habit is answered by the start itself, and nothing reaches the
// running application.
TEST(Entry, HelpVersionAndWordsThatAreNoLinksAreAnsweredWithoutAHandOff) {
    TestHome home;
    RunningStandIn running(home);
    const QString modes = Entry::usageLine() + "\n";
    const struct {
        QStringList arguments;
        int status;
        QString out;
        QString err;
    } cases[] = {
        {{"-h"}, 0, modes, ""},
        {{"--help"}, 0, modes, ""},
        {{"--version"}, 0, QString("Brevanto ") + BuildInfo::version + "\n", ""},
        {{"help"}, 2, "", Entry::notALink("help") + "\n"},
        {{"ftp://x"}, 2, "", Entry::notALink("ftp://x") + "\n"},
        {{"https://a.example/", "mailto:a@b.example"}, 2, "", Entry::notALink("mailto:a@b.example") + "\n"},
        {{"https:///nohost"}, 2, "", Entry::notALink("https:///nohost") + "\n"},
        {{"--browsers", "extra"}, 2, "", Entry::notALink("extra") + "\n"},
        // Another add-on is no host start (the host starts are tested with the host).
        {{"/x/com.quorvel.brevanto.json", "someone@else.example"},
         2,
         "",
         Entry::notALink("someone@else.example") + "\n"},
        {{"https://a.example/1", "-x"}, 2, "", "Unknown option -x.\n" + modes},
        {{"-v"}, 2, "", "Unknown option -v.\n" + modes},
    };
    for (const auto& c : cases) {
        const auto [result, reached] = running.finish(c.arguments, inside(home));
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.status, c.status) << what;
        EXPECT_EQ(result.out, c.out) << what;
        EXPECT_EQ(result.err, c.err) << what;
        EXPECT_FALSE(reached) << what;
    }
    EXPECT_EQ(Entry::notALink("help"),
              "Brevanto opens web links and files; “help” is neither. Brevanto --help lists its modes.");
}

TEST(Entry, LinkChecksRunBeforeDiscovery) {
    // No network: the list of short-link sites the bundle ships decides, and no request goes out.
    TestHome home;
    const QString notShort = "Not a known short-link site; no request sent.\n";
    const struct {
        QStringList arguments;
        QString out;
    } cases[] = {
        {{"--expand", "https://example.org/x"}, notShort},
        {{"--expand", "https://a.example/", "more"}, notShort},
        {{"--origin", "+1"}, "not from a command line\n"},
    };
    for (const auto& c : cases) {
        const Finished result = run(BREVANTO_EXECUTABLE, c.arguments, inside(home));
        EXPECT_EQ(result.status, 0) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.out, c.out) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, "") << c.arguments.join(' ').toStdString();
    }
}

TEST(Entry, HomeDecidesCacheDataAndPreferencesAlike) {
    TestHome home;
    // A Chromium installed the Linux way, its data in the home's configuration folder, last run
    // as version 156.0.8078.149; its desktop entry in the home's data folder.
    home.write(".local/share/applications/chromium.desktop",
               desktopEntry("Chromium Web Browser", home.program("bin/chromium")));
    home.write(".config/chromium/Local State", R"({"profile":{"info_cache":{"Default":{"name":"Your Chromium"}}}})");
    home.write(".config/chromium/Last Version", "156.0.8078.149\n");
    ChromiumHistory(home.path() + "/.config/chromium/Default")
        .url(1, "https://github.com/")
        .visit(1, chromeTime(Clock::now() - 3600), Transition::link | Transition::whole);
    // A short-link list in the home's cache folder.
    QByteArray list;
    for (int i = 0; i < 1000; ++i)
        list += "filler" + QByteArray::number(i) + ".example\n";
    home.write(".cache/Brevanto/url-shorteners.txt", list);
    // Only HOME names the folders; the machine's desktop entries stay out of sight.
    QProcessEnvironment environment = inside(home);
    for (const char* variable : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        environment.remove(variable);
    const auto ran = [&](const QStringList& arguments) {
        const Finished result = run(BREVANTO_EXECUTABLE, arguments, environment);
        EXPECT_EQ(result.status, 0) << arguments.join(' ').toStdString() << ": " << result.err.toStdString();
        return result.out;
    };

    EXPECT_EQ(ran({"--browsers"}),
              "Chromium Web Browser  org.chromium.Chromium  (chromium)\n"
              "  app:  "
                  + home.path()
                  + "/.local/share/applications/chromium.desktop\n"
                    "  data: "
                  + home.path()
                  + "/.config/chromium\n"
                    "  - Default                Your Chromium\n"
                    "1 browser, 1 profile\n");
    EXPECT_EQ(ran({"--check"}),
              "org.chromium.Chromium 156.0.8078.149\n"
              "Every browser's profiles are where they were read.\n");
    // The label is longer than its usual column: the column widens and nothing is cut.
    const QString route = ran({"--route", "https://github.com/"});
    EXPECT_TRUE(route.contains("\n  1. Chromium Web Browser · Your Chromium used             https://github.com/\n"))
        << route.toStdString();
    EXPECT_TRUE(route.contains(QRegularExpression("\nOpen: none\n1 profile in \\d+\\.\\d\\ds\n$")))
        << route.toStdString();
    EXPECT_EQ(ran({"--expand", "https://example.org/x"}), "Not a known short-link site; no request sent.\n");
    ran({"--crash-test", QString::fromLatin1(Entry::noCrashFlag)});
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.config/Brevanto/com.quorvel.brevanto.crash-test.plist"));

    // A home without browsers.
    environment.insert("HOME", home.makeFolder("empty"));
    EXPECT_EQ(ran({"--order"}), "No browser profiles were found.\n");
    EXPECT_EQ(ran({"--browsers"}), "0 browsers, 0 profiles\n");
}

// Paths are text in the program: a folder named in bytes that are not UTF-8 would become another
// folder beside it. Such a home, or such an XDG folder, is refused in one line, and nothing is
// made anywhere.
TEST(Entry, AHomeWhoseNameIsNotUtf8IsRefusedAndNothingIsMade) {
    TestHome home;
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    const QString base = home.makeFolder("homes");
    const QByteArray named = QFile::encodeName(base) + "/caf\xe9";
    ASSERT_EQ(::mkdir(named.constData(), 0700), 0);
    const auto entries = [](const QByteArray& folder) {
        QList<QByteArray> names;
        if (DIR* listing = ::opendir(folder.constData())) {
            while (const dirent* entry = ::readdir(listing)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    names << QByteArray(entry->d_name);
            }
            ::closedir(listing);
        }
        return names;
    };
    const struct {
        const char* variable;
        const char* what;
        QStringList arguments;
    } cases[] = {
        {"HOME", "the home folder in HOME", {"--browsers"}},
        {"HOME", "the home folder in HOME", {"https://example.com/"}},
        {"HOME", "the home folder in HOME", {"--simulate", "--browsers"}},
        {"XDG_DATA_HOME", "the folder in XDG_DATA_HOME", {"--browsers"}},
        {"XDG_STATE_HOME", "the folder in XDG_STATE_HOME", {"https://example.com/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable + (" " + c.arguments.join(' ')).toStdString());
        QProcessEnvironment environment = inside(home);
        // Every folder follows the home, and no session's runtime folder stands in front.
        for (const char* variable :
             {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
            environment.remove(variable);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Qt keeps the environment as text, so the shell puts the byte in.
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start("/bin/sh",
                      QStringList{"-c", "export \"$1=$2$(printf '\\351')\"; shift 2; exec \"$0\" \"$@\"",
                                  BREVANTO_EXECUTABLE, QString::fromLatin1(c.variable), base + "/caf"}
                          + c.arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardError()),
                  QString("Brevanto can't use %1, %2/caf\\xe9: its name is not UTF-8 text. Rename the folder, or "
                          "start Brevanto with a folder whose name is.\n")
                      .arg(c.what, base));
        EXPECT_EQ(process.readAllStandardOutput(), "");
        EXPECT_EQ(entries(QFile::encodeName(base)), QList<QByteArray>{"caf\xe9"});
        EXPECT_TRUE(entries(named).isEmpty());
    }
}

TEST(Entry, TextModesShowControlCharactersAsEscapes) {
    // Names anyone may write, holding a terminal's title and colour sequences and a line break
    // (the desktop entry's own escape "\\n" reads as one).
    TestHome home;
    home.write(".local/share/applications/chromium.desktop",
               desktopEntry("Evil\x1b]0;owned\x07 \x1b[31mRed\\nforged line", home.program("bin/chromium")));
    home.write(".config/chromium/Local State",
               "{\"profile\":{\"info_cache\":{\"Default\":{\"name\":\"Me\\u001b[2J\\u009b31m\"}}}}");
    ChromiumHistory(home.path() + "/.config/chromium/Default")
        .url(1, "https://github.com/")
        .visit(1, chromeTime(Clock::now() - 3600), Transition::link | Transition::whole);
    const QString name = QString::fromUtf8("Evil\x1b]0;owned\x07 \x1b[31mRed\nforged line");
    const QString profile = QString::fromUtf8("Me\x1b[2J") + QChar(0x9b) + "31m";

    const Finished browsers = run(BREVANTO_EXECUTABLE, {"--browsers"}, inside(home));
    EXPECT_EQ(browsers.status, 0);
    EXPECT_EQ(browsers.out,
              "Evil\\u{001b}]0;owned\\u{0007} \\u{001b}[31mRed\\nforged line  org.chromium.Chromium  (chromium)\n"
              "  app:  "
                  + home.path()
                  + "/.local/share/applications/chromium.desktop\n"
                    "  data: "
                  + home.path()
                  + "/.config/chromium\n"
                    "  - Default                Me\\u{001b}[2J\\u{009b}31m\n"
                    "1 browser, 1 profile\n");

    // The JSON mode escapes in JSON's own way: no control character reaches the terminal, and a
    // script reads the names back unchanged.
    const Finished profiles = run(BREVANTO_EXECUTABLE, {"--profiles"}, inside(home));
    EXPECT_EQ(profiles.status, 0);
    for (const QChar c : profiles.out) {
        const char16_t u = c.unicode();
        EXPECT_FALSE((u < 0x20 && u != u'\n') || (u >= 0x7f && u <= 0x9f)) << int(u);
    }
    const QJsonArray records = QJsonDocument::fromJson(profiles.out.toUtf8()).array();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].toObject()["browser"].toString(), name);
    EXPECT_EQ(records[0].toObject()["name"].toString(), profile);
}

TEST(Entry, CleanRunsOfflineBeforeDiscovery) {
    // An empty cache and no network: the built-in rule list.
    TestHome home;
    const Finished result =
        run(BREVANTO_EXECUTABLE, {"--clean", "https://a.example/p?id=1&utm_source=x", "a@b.example"}, inside(home));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "https://a.example/p?id=1\n");
    EXPECT_EQ(result.err, "");
}

TEST(Entry, ModesRunOnTheSimulatedWorld) {
    TestHome home;
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    const auto simulated = [&](const QStringList& arguments) {
        const Finished result = run(BREVANTO_EXECUTABLE, QStringList{"--simulate"} + arguments, inside(home));
        EXPECT_TRUE(result.err.startsWith("Simulated browser data in " + home.path())) << result.err.toStdString();
        return result;
    };

    const Finished route = simulated({"--route", "https://github.com/"});
    EXPECT_EQ(route.status, 0);
    EXPECT_TRUE(route.out.startsWith("warm route: ")) << route.out.toStdString();
    EXPECT_TRUE(route.out.contains(QRegularExpression("\\n  1\\. Chrome · "))) << route.out.toStdString();
    EXPECT_TRUE(route.out.contains("\nOpen: ")) << route.out.toStdString();

    // The words after the mode are its one argument.
    const Finished find = simulated({"--find", "qqzx", "wwvy", "kkjh"});
    EXPECT_EQ(find.status, 0);
    EXPECT_TRUE(find.out.contains("\nNothing matches “qqzx wwvy kkjh”.\n")) << find.out.toStdString();

    const Finished browsers = simulated({"--browsers"});
    EXPECT_EQ(browsers.status, 0);
    EXPECT_TRUE(browsers.out.endsWith("\n3 browsers, 7 profiles\n")) << browsers.out.toStdString();

    const Finished profiles = simulated({"--profiles"});
    EXPECT_EQ(profiles.status, 0);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(profiles.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(json.array().size(), 7);

    // "--check" and "--order" may go without an argument.
    for (const QString mode : {"--check", "--order"}) {
        const Finished result = simulated({mode});
        EXPECT_EQ(result.status, 0) << mode.toStdString();
        EXPECT_FALSE(result.out.isEmpty()) << mode.toStdString();
    }

    // With nothing else asked for, the bare program makes the world and lists the modes.
    // The program itself: outside its bundle the launcher would find nothing to become.
    const QString copy = home.path() + "/Brevanto";
    ASSERT_TRUE(QFile::copy(BREVANTO_PROGRAM, copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    const Finished bare = run(copy, {"--simulate"}, inside(home));
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(bare.err.startsWith("Simulated browser data in ")) << bare.err.toStdString();
    EXPECT_EQ(bare.out, Entry::usageLine() + "\n");
}

TEST(Entry, TheUpdateTestBundleAlwaysRunsOnTheSimulatedWorld) {
    TestHome home;
    const QString bundle = writeBundle(home.path(), "Brevanto", "com.quorvel.brevanto.updatetest");
    const QString executable = bundle + "/Contents/MacOS/Brevanto";
    QFile::remove(executable);
    ASSERT_TRUE(QFile::copy(BREVANTO_EXECUTABLE, executable));
    QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner);
    const QString program = bundle + "/Contents/MacOS/" + QFileInfo(BREVANTO_PROGRAM).fileName();
    ASSERT_TRUE(QFile::copy(BREVANTO_PROGRAM, program));
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    // No lists can be had here, so asking for the world is what fails.
    const Finished result = run(executable, {"--browsers"}, inside(home));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Couldn't fetch the Tranco list; the simulator needs the internet once a week.\n");
    // Its application never hands links to the user's running one.
    RunningStandIn running(home);
    const Finished application = run(executable, {"https://a.example/"}, inside(home));
    EXPECT_EQ(application.status, 1);
    EXPECT_EQ(application.err, "Couldn't fetch the Tranco list; the simulator needs the internet once a week.\n");
}
