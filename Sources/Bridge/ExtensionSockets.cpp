/*
 * Puts together the socket paths and Safari names from the environment, the simulated world, the
 * data folder and the bundle; it only joins strings and creates nothing on disk.
 */
#include "Bridge/ExtensionSockets.h"

#include "Base/Paths.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"

namespace BrowserExtension {
namespace {

const QLatin1String socketName{"extension.sock"};

}

QString socketPath() {
    const QString given = qEnvironmentVariable("BV_SOCKET");
    if (!given.isEmpty())
        return given;
    const auto world = Simulation::root();
    const QString folder = world ? *world : Paths::data();
    return folder + u'/' + socketName;
}

QString safariGroup() {
    return QStringLiteral("K8TQ2ZX5WM.") + BuildInfo::bundleIdentifier;
}

// Unlike socketPath(), consults neither BV_SOCKET nor Simulation::root() here.
QString safariSocketPath() {
    return Paths::data() + u'/' + safariGroup() + u'/' + socketName;
}

QString safariID() {
    return Bundle::mainIdentifier().value_or(QString(BuildInfo::bundleIdentifier)) + QStringLiteral(".safari");
}

}
