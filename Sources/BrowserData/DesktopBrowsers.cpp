#include "BrowserData/DesktopBrowsers.h"

#include "Base/Paths.h"
#include "Platform/RunningApps.h"
#include "Platform/RunningEntries.h"

#include <QFileInfo>

namespace {

enum class Under { config, home };

struct Folder {
    Under under = Under::config;
    const char* path = nullptr;
};

struct Entry {
    const char16_t* desktopID;
    const char* bundleID;
    Family family;
    Folder folder;
    // Where a newer version keeps its data when the older folder is not there: Firefox keeps
    // ~/.mozilla where a profile was made before, and otherwise follows $XDG_CONFIG_HOME.
    Folder newer = {};
};

constexpr Folder config(const char* path) {
    return {Under::config, path};
}

// Ids as the browsers' own packages install them; an alias shares its browser's identity and
// folder, so a machine with both lists it once.
constexpr Entry table[] = {
    {u"google-chrome.desktop", "com.google.Chrome", Family::chromium, config("google-chrome")},
    {u"google-chrome-beta.desktop", "com.google.Chrome.beta", Family::chromium, config("google-chrome-beta")},
    {u"google-chrome-unstable.desktop", "com.google.Chrome.dev", Family::chromium, config("google-chrome-unstable")},
    {u"chromium.desktop", "org.chromium.Chromium", Family::chromium, config("chromium")},
    {u"chromium-browser.desktop", "org.chromium.Chromium", Family::chromium, config("chromium")},
    {u"brave-browser.desktop", "com.brave.Browser", Family::chromium, config("BraveSoftware/Brave-Browser")},
    {u"microsoft-edge.desktop", "com.microsoft.edgemac", Family::chromium, config("microsoft-edge")},
    {u"microsoft-edge-beta.desktop", "com.microsoft.edgemac.Beta", Family::chromium, config("microsoft-edge-beta")},
    {u"microsoft-edge-dev.desktop", "com.microsoft.edgemac.Dev", Family::chromium, config("microsoft-edge-dev")},
    {u"vivaldi.desktop", "com.vivaldi.Vivaldi", Family::chromium, config("vivaldi")},
    {u"vivaldi-stable.desktop", "com.vivaldi.Vivaldi", Family::chromium, config("vivaldi")},
    {u"firefox.desktop",
     "org.mozilla.firefox",
     Family::firefox,
     {Under::home, ".mozilla/firefox"},
     config("mozilla/firefox")},
    {u"firefox-esr.desktop",
     "org.mozilla.firefox",
     Family::firefox,
     {Under::home, ".mozilla/firefox"},
     config("mozilla/firefox")},
};

QString pathOf(const Folder& folder) {
    return (folder.under == Under::config ? Paths::config() : Paths::home()) + u'/' + QString::fromLatin1(folder.path);
}

}

std::optional<WellKnownDesktopBrowser> wellKnownDesktopBrowser(QStringView desktopID) {
    for (const Entry& entry : table) {
        if (desktopID != QStringView(entry.desktopID))
            continue;
        QString data = pathOf(entry.folder);
        if (entry.newer.path && !QFileInfo::exists(data))
            data = pathOf(entry.newer);
        return WellKnownDesktopBrowser{QString::fromLatin1(entry.bundleID), entry.family, data};
    }
    return std::nullopt;
}

QString desktopBundleIdentifier(QStringView desktopID) {
    if (const auto known = wellKnownDesktopBrowser(desktopID))
        return known->bundleID;
    QStringView id = desktopID;
    if (id.endsWith(u".desktop"))
        id.chop(8);
    return id.toString();
}

QSet<QString> runningBundleIdentifiers() {
    QSet<QString> identifiers = RunningApps::bundleIdentifiers();
    for (const QString& id : RunningEntries::ids())
        identifiers.insert(desktopBundleIdentifier(id));
    return identifiers;
}
