#pragma once

#include "BrowserData/Profile.h"
#include "Platform/WindowSystem.h"

#include <optional>
#include <vector>

// Bringing a profile's open window to the front through the window system, when no link is to be
// opened: Firefox by the process that holds the profile, Chromium by the profile's name in its
// window titles.
namespace Opener {

// True when an open window of the profile was brought to the front.
bool raiseOpenWindow(const Profile& profile);

// A process's standard windows in the order given; nothing when they cannot be read.
std::optional<std::vector<WindowSystem::Window>> axWindows(qint64 pid);

// Whether an application with this bundle identifier runs: by the window system, else by the
// process table (recentRunningBundleIdentifiers, which may be up to a second behind).
bool isRunning(const QString& bundleID);

// Brings the application with this bundle identifier to the front.
void activate(const QString& bundleID);

}
