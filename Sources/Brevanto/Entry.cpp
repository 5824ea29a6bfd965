#include "Brevanto/Entry.h"

#include "Bridge/BrowserExtension.h"
#include "Brevanto/CLI.h"
#include "BrowserData/SimulationSwitch.h"
#include "Simulation/Start.h"
#include "Simulation/Writer.h"

#include <atomic>

namespace Entry {
namespace {

std::atomic<bool> isUpdateTest = false;

const QStringList argumentModes = {"--find", "--route", "--check", "--clean", "--expand", "--origin", "--order"};
const QStringList optionalArgumentModes = {"--check", "--order"};
const QStringList bareModes = {"--browsers", "--profiles", "--quit"};
// Modes whose work is not part of this build yet: they say so and fail.
const QStringList linkCheckModes = {"--clean", "--expand", "--origin"};

int notInThisBuild(const QString& what) {
    CLI::writeLine(stderr, what + QStringLiteral(" is not in this build."));
    return 2;
}

// How browsers start a native-messaging host: Chromium names the calling extension's origin,
// Firefox the host manifest's path and then the calling add-on.
bool isHostStart(const QStringList& args) {
    if (args.size() >= 2 && args[1].startsWith(QStringLiteral("chrome-extension://")))
        return true;
    return args.size() >= 3 && args[1].endsWith(u'/' + BrowserExtension::hostName + QStringLiteral(".json"))
        && args[2] == BrowserExtension::firefoxID;
}

}

bool updateTest() {
    return isUpdateTest;
}

int run(const QStringList& arguments, const std::optional<QString>& bundleID) {
    QStringList args = arguments;

    if (isHostStart(args))
        return notInThisBuild(QStringLiteral("The native-messaging host"));

    const QString simulate = QStringLiteral("--simulate");
    if (args.contains(QStringLiteral("--selftest")) && !args.contains(simulate))
        args.append(simulate);
    isUpdateTest = bundleID && *bundleID == updateTestIdentifier;
    if (isUpdateTest && !args.contains(simulate))
        args.append(simulate);

    // The simulated world comes first, so that every mode can run against it.
    if (const qsizetype at = args.indexOf(simulate); at >= 0) {
        args.removeAt(at);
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
        const QString& mode = args[1];
        if (argumentModes.contains(mode)) {
            if (args.size() == 2 && !optionalArgumentModes.contains(mode)) {
                CLI::writeLine(stderr, mode + QStringLiteral(" needs an argument; see the list at the top of main."));
                return 2;
            }
            if (linkCheckModes.contains(mode))
                return notInThisBuild(mode);
            CLI::run(mode, args.mid(2).join(u' '));
            return 0;
        }
        // A bare mode followed by anything else is no mode.
        if (args.size() == 2 && bareModes.contains(mode))
            return CLI::run(mode);
    }

    if (args.contains(QStringLiteral("--crash-test")))
        return notInThisBuild(QStringLiteral("--crash-test"));
    if (args.size() >= 3 && args[1] == QStringLiteral("--snapshot"))
        return notInThisBuild(QStringLiteral("--snapshot"));
    if (args.contains(QStringLiteral("--selftest")))
        return notInThisBuild(QStringLiteral("--selftest"));
    // Without the simulated world the harness has nothing to serve; the argument is ignored.
    if (args.contains(QStringLiteral("--bridge")) && Simulation::active())
        return notInThisBuild(QStringLiteral("--bridge"));
    if (bundleID)
        return notInThisBuild(QStringLiteral("The menu-bar application"));

    CLI::writeLine(stdout, QString::fromLatin1(usageLine));
    return 2;
}

}
