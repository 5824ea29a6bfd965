#pragma once

#include "DesktopApps/DesktopApp.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The installed apps that take links: apps with URL schemes of their own and apps whose signature
// claims web domains. The three questions asked of the system go through replaceable hooks, so
// that made-up apps can stand in for the real ones; every caller asks through the hook.
namespace DesktopApps {

// What the scan learned about one app; it always has a scheme or a claimed domain.
struct Installed {
    DesktopApp app;
    QStringList schemes;   // lower case, each once, ascending; never http, https, file, ftp, mailto
    QStringList claimed;   // web domains claimed for app links: lower case, each once, ascending; may begin "*."
    std::optional<QString> team;   // the signing team; none when unsigned or unreadable
    bool background = false;       // the app declares itself background-only

    bool operator==(const Installed&) const = default;
};

using InstalledHook = std::function<std::vector<Installed>()>;
using OwnerHook = std::function<std::optional<DesktopApp>(const QString& scheme)>;
using LocateHook = std::function<std::optional<QString>(const QString& bundleID)>;

// The installed apps that take links, in the order the scan meets them. Slow: never call it on
// the main thread.
std::vector<Installed> installed();
// The app the system opens links of this (lower-case) scheme with; none when that is a browser,
// this application, or no app.
std::optional<DesktopApp> owner(const QString& scheme);
// Where the app with this bundle identifier lies; none when it is not installed.
std::optional<QString> locate(const QString& bundleID);

// Replace a hook for the rest of the process; an empty function puts the default back.
void setInstalled(InstalledHook hook);
void setOwner(OwnerHook hook);
void setLocate(LocateHook hook);

// The defaults, which ask the system anew at every call.
std::vector<Installed> scan();
std::optional<DesktopApp> systemOwner(const QString& scheme);
std::optional<QString> systemLocation(const QString& bundleID);

}
