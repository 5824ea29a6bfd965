/*
 * Picks a search by browser family for a window that shows the profile, then restores, raises and
 * activates it. Both searches read windows through axWindows; the Firefox one can also fall back
 * on activating the whole application. False means that no window was singled out and nothing was
 * moved, so a caller can still go on to another way of opening. No state is kept here between
 * calls.
 */
#include "Links/ProfileWindows.h"

#include "BrowserData/DesktopBrowsers.h"
#include "BrowserData/OpenProfiles.h"

#include <algorithm>

namespace Opener {
namespace {

// The window is restored, raised and made main before its application is activated, so that the
// application comes forward showing this one. The result is true whatever the steps achieve, which
// lets callers end a chain of tests with it.
bool raise(qint64 pid, const WindowSystem::Window& window, const QString& bundleID) {
    const auto system = WindowSystem::current();
    system->setMinimised(pid, window.id, false);
    system->raise(pid, window.id);
    system->makeMain(pid, window.id);
    activate(bundleID);
    return true;
}

bool raiseFirefox(const Profile& profile) {
    const Browser& browser = profile.browser();
    ProfilePtr base;
    // A container has the same path as the profile it belongs to, so the process is looked up
    // under the entry without a container. When there is none, the profile itself is compared by
    // address.
    for (const ProfilePtr& candidate : browser.profiles())
        if (candidate->path() == profile.path() && !candidate->container()) {
            base = candidate;
            break;
        }
    const auto processes = firefoxProcesses(browser);
    std::optional<qint64> pid;
    for (const auto& [holder, process] : processes)
        if (base ? holder == base : holder.get() == &profile)
            pid = process;
    const auto system = WindowSystem::current();
    if (!pid || !system->isApplication(*pid))
        return false;
    if (system->trusted()) {
        const auto windows = axWindows(*pid);
        return windows && !windows->empty() && raise(*pid, windows->front(), browser.bundleID());
    }
    // Untrusted, the code singles out no window: an on-screen window of the process in layer 0 is
    // enough to activate the application as a whole.
    for (const WindowSystem::ScreenWindow& window : system->onScreen())
        if (window.owner == *pid && window.layer == 0) {
            activate(browser.bundleID());
            return true;
        }
    return false;
}

bool raiseChromium(const Profile& profile) {
    const Browser& browser = profile.browser();
    const auto system = WindowSystem::current();
    if (!system->trusted())
        return false;
    const auto pid = system->application(browser.bundleID());
    if (!pid)
        return false;
    const auto windows = axWindows(*pid);
    if (!windows)
        return false;
    // With one profile any standard window must be its own, so no title is read.
    if (browser.profiles().size() == 1)
        return !windows->empty() && raise(*pid, windows->front(), browser.bundleID());
    const QHash<QString, QString> names = chromiumTitleNames(browser);
    const auto name = names.constFind(profile.id());
    if (name == names.constEnd())
        return false;
    // Another profile shown by the same name would make any window a guess.
    if (std::count(names.cbegin(), names.cend(), *name) != 1)
        return false;
    // The dash is part of the comparison so that a name cannot match the tail of a longer one:
    // "Work" fits a title ending in " – Work" but not one ending in " – Team Work".
    const QString ending = QStringLiteral(" \u2013 ") + *name;
    for (const WindowSystem::Window& window : *windows)
        if (window.title.endsWith(ending))
            return raise(*pid, window, browser.bundleID());
    return false;
}

}

bool raiseOpenWindow(const Profile& profile) {
    switch (profile.browser().family()) {
    case Family::firefox:
        return raiseFirefox(profile);
    case Family::chromium:
        return raiseChromium(profile);
    case Family::safari:
        return false;
    }
    return false;
}

// An empty list and no list differ: the first means that the process has no standard window, the
// second that its windows could not be read.
std::optional<std::vector<WindowSystem::Window>> axWindows(qint64 pid) {
    auto windows = WindowSystem::current()->windows(pid);
    if (!windows)
        return std::nullopt;
    std::erase_if(*windows,
                  [](const WindowSystem::Window& window) { return window.subrole != WindowSystem::standardWindow; });
    return windows;
}

bool isRunning(const QString& bundleID) {
    // The window system knows nothing here; the process table knows what runs, as read a moment ago.
    return WindowSystem::current()->application(bundleID).has_value()
        || recentRunningBundleIdentifiers().contains(bundleID);
}

void activate(const QString& bundleID) {
    WindowSystem::current()->activate(bundleID);
}

}
