#include "Brevanto/Entry.h"

#include "Base/Paths.h"
#include "Brevanto/Application.h"
#include "Brevanto/BridgeHarness.h"
#include "Brevanto/CLI.h"
#include "Brevanto/Updater.h"
#include "Bridge/BrowserExtension.h"
#include "Bridge/NativeHost.h"
#include "BrowserData/SimulationSwitch.h"
#include "Diagnostics/Crash.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserHome.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/Snapshot.h"
#include "Shell/RunningCopy.h"
#include "Simulation/Start.h"
#include "Simulation/Writer.h"

#include <QDir>

#include <atomic>
#include <optional>

namespace Entry {
namespace {

std::atomic<bool> isUpdateTest = false;

// How browsers start a native-messaging host: Chromium names the calling extension's origin,
// Firefox the host manifest's path and then the calling add-on.
bool isHostStart(const QStringList& args) {
    if (args.size() >= 2 && args[1].startsWith(QStringLiteral("chrome-extension://")))
        return true;
    return args.size() >= 3 && args[1].endsWith(u'/' + BrowserExtension::hostName + QStringLiteral(".json"))
        && args[2] == BrowserExtension::firefoxID();
}

// Its own defaults keep the crash test's last start apart from the application's; the crash log
// is the application's.
int crashTest(bool noCrash) {
    UserDefaults defaults(BuildInfo::bundleIdentifier + QStringLiteral(".crash-test"), Paths::preferences());
    const bool crashed = Crash::install(defaults);
    CLI::writeLine(stdout, crashed ? QStringLiteral("last run crashed") : QStringLiteral("last run didn't crash"));
    if (noCrash)
        return 0;
    // An illegal instruction, which the handlers just installed record.
    __builtin_trap();
}

const QString simulateFlag = QStringLiteral("--simulate");
const QString helpFlag = QStringLiteral("--help");
const QString shortHelpFlag = QStringLiteral("-h");
const QString versionFlag = QStringLiteral("--version");

// The words the entry itself reads, besides the modes.
bool isEntryFlag(const QString& argument) {
    static const QStringList flags{simulateFlag,
                                   helpFlag,
                                   shortHelpFlag,
                                   versionFlag,
                                   QStringLiteral("--selftest"),
                                   QStringLiteral("--snapshot"),
                                   QStringLiteral("--bridge"),
                                   QStringLiteral("--crash-test"),
                                   QString::fromLatin1(noCrashFlag)};
    return flags.contains(argument);
}

// The first argument that looks like an option ("-" or "--" and a word) and is none of ours. The
// words after a mode that takes an argument are that argument, and the folder after "--snapshot"
// is a folder, whatever they look like.
std::optional<QString> unknownOption(const QStringList& args) {
    if (args.size() >= 2) {
        if (const CLI::Mode* mode = CLI::modeNamed(args[1]); mode && mode->argument != CLI::Argument::none)
            return std::nullopt;
    }
    for (qsizetype at = 1; at < args.size(); ++at) {
        if (at == 2 && args[1] == QStringLiteral("--snapshot"))
            continue;
        const QString& argument = args[at];
        if (argument.startsWith(u'-') && !CLI::modeNamed(argument) && !isEntryFlag(argument))
            return argument;
    }
    return std::nullopt;
}

// Whether the start runs no mode, test or harness, and so passes its words on as links. A bare
// mode followed by anything else is no mode.
bool becomesApplication(const QStringList& args, bool simulated) {
    if (args.size() >= 2) {
        if (const CLI::Mode* mode = CLI::modeNamed(args[1]);
            mode && (mode->argument != CLI::Argument::none || args.size() == 2))
            return false;
    }
    if (args.size() >= 3 && args[1] == QStringLiteral("--snapshot"))
        return false;
    if (args.contains(QStringLiteral("--crash-test")) || args.contains(QStringLiteral("--selftest")))
        return false;
    return !(simulated && args.contains(QStringLiteral("--bridge")));
}

}

QString notALink(const QString& word) {
    return QStringLiteral("Brevanto opens web links and files; “%1” is neither. Brevanto --help lists its modes.")
        .arg(word);
}

QString usageLine() {
    QStringList modes;
    for (const CLI::Mode& mode : CLI::modes())
        modes << CLI::usage(mode);
    return QStringLiteral("Modes: ") + modes.join(QStringLiteral(", "))
        + QStringLiteral(", --snapshot <dir>, --selftest; add --simulate for made-up data.");
}

bool updateTest() {
    return isUpdateTest;
}

int run(const QStringList& arguments, const std::optional<QString>& bundleID) {
    QStringList args = arguments;

    // Paths are text here: a home whose name is not would get a second home beside it, where
    // everything would be written.
    if (const auto reason = UserHome::unusable()) {
        CLI::writeLine(stderr, *reason);
        return 1;
    }

    if (isHostStart(args))
        NativeHost::run();

    if (args.contains(QStringLiteral("--selftest")) && !args.contains(simulateFlag))
        args.append(simulateFlag);
    isUpdateTest = bundleID && *bundleID == updateTestIdentifier;
    if (isUpdateTest && !args.contains(simulateFlag))
        args.append(simulateFlag);
    const qsizetype simulateAt = args.indexOf(simulateFlag);
    if (simulateAt >= 0)
        args.removeAt(simulateAt);

    // A mistyped option is said so before anything is made, and never starts the application.
    if (const auto unknown = unknownOption(args)) {
        CLI::writeLine(stderr, QStringLiteral("Unknown option ") + *unknown + u'.');
        CLI::writeLine(stderr, usageLine());
        return 2;
    }
    if (args.size() == 2 && (args[1] == helpFlag || args[1] == shortHelpFlag)) {
        CLI::writeLine(stdout, usageLine());
        return 0;
    }
    if (args.size() == 2 && args[1] == versionFlag) {
        CLI::writeLine(stdout, QString(BuildInfo::name) + u' ' + Updater::version());
        return 0;
    }
    // A start that would hand its words to the application as links takes links alone: a word
    // that is none is said so here, before the application is reached or made.
    if (becomesApplication(args, simulateAt >= 0)) {
        if (const auto word = RunningCopy::notALink(args.mid(1))) {
            CLI::writeLine(stderr, notALink(*word));
            return 2;
        }
    }

    // Snapshots are the same pictures on every run: the world is made at the moment they show.
    if (args.size() >= 3 && args[1] == QStringLiteral("--snapshot"))
        Snapshot::fixClock();
    // The simulated world comes first, so that every mode can run against it.
    if (simulateAt >= 0) {
        try {
            const QString root = Simulation::start();
            CLI::writeLine(stderr, QStringLiteral("Simulated browser data in ") + root);
        } catch (const Simulation::Failure& failure) {
            CLI::writeLine(stderr, failure.description());
            return 1;
        } catch (const Simulation::WriteError& error) {
            CLI::writeLine(stderr, error.description());
            return 1;
        }
    }

    if (args.size() >= 2) {
        if (const CLI::Mode* mode = CLI::modeNamed(args[1])) {
            if (mode->argument != CLI::Argument::none) {
                if (args.size() == 2 && mode->argument == CLI::Argument::required) {
                    CLI::writeLine(stderr, CLI::needsArgument(*mode));
                    return 2;
                }
                // The words after the mode are its one argument.
                return CLI::run(args[1], args.mid(2).join(u' '));
            }
            // A bare mode followed by anything else is no mode.
            if (args.size() == 2)
                return CLI::run(args[1]);
        }
    }

    if (args.contains(QStringLiteral("--crash-test")))
        return crashTest(args.contains(QString::fromLatin1(noCrashFlag)));
    // The folder is taken against the current directory; any further words are ignored.
    if (args.size() >= 3 && args[1] == QStringLiteral("--snapshot"))
        return Snapshot::main(args.value(0), QDir::current().absoluteFilePath(args[2]));
    if (args.contains(QStringLiteral("--selftest")))
        return SelfTest::main(args.value(0));
    // Without the simulated world the harness has nothing to serve; the argument is ignored.
    if (args.contains(QStringLiteral("--bridge")) && Simulation::active())
        return BridgeHarness::run(args.value(0));
    if (bundleID)
        return Application::run(args, *bundleID, isUpdateTest);

    CLI::writeLine(stdout, usageLine());
    return 2;
}

}
