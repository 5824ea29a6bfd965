/*
 * Reads and changes what the system holds about this application: access to browser folders, the
 * default browser and the start at login. The free functions go through current(), which returns a
 * test replacement, a Recorded for a simulated run, or the Desktop that does the real work with
 * desktop entries. Recorded keeps changes in memory and asks its reader for what has not been
 * changed, so a simulated run leaves the real settings as they are.
 */
#include "Store/SystemState.h"

#include "Base/Paths.h"
#include "BrowserData/DesktopBrowsers.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"
#include "Platform/DesktopEntries.h"
#include "Platform/Replacement.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Platform/XdgApps.h"
#include "Store/PrefsKeys.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>

namespace {

Replacement<SystemState::System> replacement;

// A folder that is not there withholds nothing; one that is there must open for listing.
bool canList(const QString& folder) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    // errno must be read before another call can overwrite it. A missing folder gives true, while
    // one that refuses to be opened, for instance for lack of permission, gives false.
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR;
    ::closedir(dir);
    return true;
}

// Without a bundle both the identifier and the program stay empty; Desktop then refuses to
// register at login and leaves the default browser alone.
std::shared_ptr<SystemState::Desktop> desktopOfThisProgram() {
    QString program;
    if (const auto bundle = Bundle::mainPath()) {
        if (const auto command = Workspace::command(*bundle))
            program = command->value(0);
    }
    return std::make_shared<SystemState::Desktop>(Bundle::mainIdentifier().value_or(QString()), program);
}

QString notInBundle() {
    return QCoreApplication::translate("SystemState", "this copy of %1 runs outside its application bundle")
        .arg(BuildInfo::name);
}

}

namespace SystemState {

bool hasFullDiskAccess() {
    return current()->canReadBrowserData();
}

// False as well when either identifier is unknown: two missing values are not taken for a match.
bool isDefaultBrowser() {
    const auto system = current();
    const auto app = system->defaultBrowser();
    const auto own = system->ownIdentifier();
    return app && own && app->identifier == *own;
}

// The old default is stored before the change, since afterwards defaultBrowser would name this
// application. When it is already the default, nothing is stored, so a second run doesn't replace
// the remembered browser with this one.
void makeDefaultBrowser() {
    const auto system = current();
    if (const auto app = system->defaultBrowser(); app && !app->identifier.isEmpty()) {
        const auto own = system->ownIdentifier();
        // Always the standard suite: routing switched off reads it there, whichever suite the
        // preferences use.
        if (!own || *own != app->identifier)
            UserDefaults(UserDefaults::standardSuite(), Paths::preferences())
                .set(PrefsKeys::previousBrowser, app->identifier);
    }
    system->becomeDefaultBrowser();
}

std::optional<QString> setLaunchAtLogin(bool on) {
    const auto system = current();
    const auto refused = [](const QString& error) {
        return QCoreApplication::translate("SystemState", "It couldn't change: %1").arg(error);
    };
    if (!on) {
        const auto error = system->unregisterAtLogin();
        return error ? std::optional(refused(*error)) : std::nullopt;
    }
    // Approval is tested before the error, so while the system waits for the user's consent the
    // message tells them what to do, even if registering reported a failure.
    const auto error = system->registerAtLogin();
    if (system->loginAwaitsApproval()) {
        system->openLoginSettings();
        return QCoreApplication::translate(
            "SystemState", "macOS wants your OK: turn on Brevanto in System Settings › General › Login Items.");
    }
    return error ? std::optional(refused(*error)) : std::nullopt;
}

bool launchesAtLogin() {
    return current()->launchesAtLogin();
}

// Returns the state that really holds, not the one asked for. If turning it on is refused, the
// result is false; a switch that then falls back to false calls again, finds nothing to change and
// leaves the problem text standing. A change that succeeds clears it.
bool switchLaunchAtLogin(bool on, QString& problem) {
    // Already so: nothing to ask. This also ends the round a refused change starts.
    if (on != launchesAtLogin())
        problem = setLaunchAtLogin(on).value_or(QString());
    return launchesAtLogin();
}

Desktop::Desktop(QString identifier, QString program)
    : identifier_(std::move(identifier)), program_(std::move(program)) {
}

const QStringList& Desktop::webTypes() {
    static const QStringList types{QStringLiteral("x-scheme-handler/http"), QStringLiteral("x-scheme-handler/https"),
                                   QStringLiteral("text/html")};
    return types;
}

// Names both the application entry and the autostart entry, so registering, unregistering and the
// test for it refer to the same file.
QString Desktop::entryName() const {
    return (identifier_.isEmpty() ? QString(BuildInfo::bundleIdentifier) : identifier_) + QStringLiteral(".desktop");
}

// One existing folder that can't be listed is enough for false; browsers that are not installed
// don't count against it.
bool Desktop::canReadBrowserData() {
    // Where browsers keep their folders: the macOS layout, the Chromium family's and Firefox's.
    return canList(Paths::appSupport()) && canList(Paths::config())
        && canList(Paths::home() + QStringLiteral("/.mozilla"));
}

std::optional<App> Desktop::defaultBrowser() {
    const auto entry = DesktopEntries::defaultFor(u"x-scheme-handler/https");
    if (!entry)
        return std::nullopt;
    return App{entry->id, desktopBundleIdentifier(entry->id)};
}

std::optional<QString> Desktop::ownIdentifier() {
    return identifier_.isEmpty() ? std::nullopt : std::optional(identifier_);
}

void Desktop::becomeDefaultBrowser() {
    // %U is the desktop entry code that the launcher replaces with the links to open. Without it
    // the program would start but not receive them.
    const auto exec = XdgApps::execLine({program_}, QStringLiteral("%U"));
    if (program_.isEmpty() || !exec)
        return;
    const QString name = entryName();
    // A returned value is an error. Stopping here keeps the default from pointing to an entry that
    // was not written.
    if (XdgApps::writeUserFile(XdgApps::userApplications() + u'/' + name,
                               XdgApps::entryText(BuildInfo::name, *exec, webTypes())))
        return;
    XdgApps::setDefault(name, webTypes());
}

std::optional<QString> Desktop::registerAtLogin() {
    if (program_.isEmpty())
        return notInBundle();
    // No %U here, as a start at login brings no links.
    const auto exec = XdgApps::execLine({program_});
    if (!exec)
        return QCoreApplication::translate("SystemState", "its location can't be written in a startup entry");
    return XdgApps::writeUserFile(XdgApps::autostart() + u'/' + entryName(),
                                  XdgApps::entryText(BuildInfo::name, *exec));
}

std::optional<QString> Desktop::unregisterAtLogin() {
    return XdgApps::removeUserFile(XdgApps::autostart() + u'/' + entryName());
}

bool Desktop::loginAwaitsApproval() {
    return false;
}

void Desktop::openLoginSettings() {
}

// The file itself is the state, so an entry removed by other means shows up at the next call.
bool Desktop::launchesAtLogin() {
    return QFileInfo(XdgApps::autostart() + u'/' + entryName()).isFile();
}

Recorded::Recorded(std::shared_ptr<System> reader) : reader_(std::move(reader)) {
}

// Hands out a copy made under the lock, so callers can read it without holding the lock
// themselves.
Recorded::Changes Recorded::changes() const {
    std::lock_guard guard(lock_);
    return changes_;
}

bool Recorded::canReadBrowserData() {
    const auto root = Simulation::root();
    return !root || canList(*root);
}

// Until the first becomeDefaultBrowser the real default is reported, afterwards this application.
// Dereferencing ownIdentifier is fine because the override below falls back to the built-in
// identifier and so has a value.
std::optional<App> Recorded::defaultBrowser() {
    if (changes().becameDefault == 0)
        return reader_->defaultBrowser();
    const QString own = *ownIdentifier();
    return App{own + QStringLiteral(".desktop"), own};
}

std::optional<QString> Recorded::ownIdentifier() {
    // The simulated world also runs from a build tree, where no bundle names the application.
    return reader_->ownIdentifier().value_or(QString(BuildInfo::bundleIdentifier));
}

void Recorded::becomeDefaultBrowser() {
    std::lock_guard guard(lock_);
    ++changes_.becameDefault;
}

std::optional<QString> Recorded::registerAtLogin() {
    std::lock_guard guard(lock_);
    changes_.launchAtLogin = true;
    return std::nullopt;
}

std::optional<QString> Recorded::unregisterAtLogin() {
    std::lock_guard guard(lock_);
    changes_.launchAtLogin = false;
    return std::nullopt;
}

bool Recorded::loginAwaitsApproval() {
    return false;
}

void Recorded::openLoginSettings() {
}

// launchAtLogin has three states: unset asks the reader, while true and false are answers recorded
// earlier and win over it.
bool Recorded::launchesAtLogin() {
    if (const auto asked = changes().launchAtLogin)
        return *asked;
    return reader_->launchesAtLogin();
}

// The replacement comes first so that tests win over a simulated run as well. The choice is made
// anew at each call, but the Desktop is built once, on first use, and then kept.
std::shared_ptr<System> current() {
    if (auto system = replacement.get())
        return system;
    if (Simulation::active())
        return recorded();
    static const std::shared_ptr<Desktop> desktop = desktopOfThisProgram();
    return desktop;
}

// One shared object for the whole process: a new one at each call would forget the changes
// recorded before.
std::shared_ptr<Recorded> recorded() {
    static const std::shared_ptr<Recorded> simulated = std::make_shared<Recorded>(desktopOfThisProgram());
    return simulated;
}

void setForTesting(std::shared_ptr<System> system) {
    replacement.set(std::move(system));
}

}
