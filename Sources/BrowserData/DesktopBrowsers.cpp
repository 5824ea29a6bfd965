#include "BrowserData/DesktopBrowsers.h"

#include "Base/Paths.h"
#include "Platform/Clock.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessTable.h"
#include "Platform/RunningApps.h"
#include "Platform/RunningEntries.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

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
    // Flatpak: the exported entry's id is the app's, its data lies in the app's own folder under
    // ~/.var/app (the sandbox sees that folder at the same path), and the entry runs the sandbox.
    {u"org.mozilla.firefox.desktop",
     "org.mozilla.firefox",
     Family::firefox,
     {Under::home, ".var/app/org.mozilla.firefox/.mozilla/firefox"},
     {Under::home, ".var/app/org.mozilla.firefox/config/mozilla/firefox"}},
    {u"org.chromium.Chromium.desktop",
     "org.chromium.Chromium",
     Family::chromium,
     {Under::home, ".var/app/org.chromium.Chromium/config/chromium"}},
    {u"com.google.Chrome.desktop",
     "com.google.Chrome",
     Family::chromium,
     {Under::home, ".var/app/com.google.Chrome/config/google-chrome"}},
    {u"com.brave.Browser.desktop",
     "com.brave.Browser",
     Family::chromium,
     {Under::home, ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"}},
    {u"com.microsoft.Edge.desktop",
     "com.microsoft.edgemac",
     Family::chromium,
     {Under::home, ".var/app/com.microsoft.Edge/config/microsoft-edge"}},
    {u"com.vivaldi.Vivaldi.desktop",
     "com.vivaldi.Vivaldi",
     Family::chromium,
     {Under::home, ".var/app/com.vivaldi.Vivaldi/config/vivaldi"}},
    // Snap: the entry "<snap>_<app>.desktop" starts /snap/bin/<app>; the data lies in the snap's
    // common folder, kept across its revisions.
    {u"firefox_firefox.desktop",
     "org.mozilla.firefox",
     Family::firefox,
     {Under::home, "snap/firefox/common/.mozilla/firefox"}},
    {u"chromium_chromium.desktop",
     "org.chromium.Chromium",
     Family::chromium,
     {Under::home, "snap/chromium/common/chromium"}},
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

QStringList wellKnownDataFolders() {
    QStringList folders;
    for (const Entry& entry : table) {
        folders << pathOf(entry.folder);
        if (entry.newer.path)
            folders << pathOf(entry.newer);
    }
    folders.removeDuplicates();
    return folders;
}

QString desktopBundleIdentifier(QStringView desktopID) {
    if (const auto known = wellKnownDesktopBrowser(desktopID))
        return known->bundleID;
    QStringView id = desktopID;
    if (id.endsWith(u".desktop"))
        id.chop(8);
    return id.toString();
}

namespace {

// The bundle identifiers each of these processes runs as; a process that runs none is left out.
QHash<qint64, QSet<QString>> identifiersOf(const QList<qint64>& pids) {
    QHash<qint64, QSet<QString>> identifiers;
    const QHash<qint64, QString> bundles = RunningApps::bundleIdentifiersOf(pids);
    for (auto it = bundles.begin(); it != bundles.end(); ++it)
        identifiers[it.key()].insert(it.value());
    const QHash<qint64, QSet<QString>> entries = RunningEntries::idsOf(pids);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        for (const QString& id : it.value())
            identifiers[it.key()].insert(desktopBundleIdentifier(id));
    }
    return identifiers;
}

// How long what a process runs is taken as known.
constexpr double keptSeconds = 1.0;

// What each process was found to run, and when; for the table and folders it was read from.
struct Kept {
    QSet<QString> identifiers;
    double readAt = 0;
};
std::mutex keptLock;
QString keptProcFolder;
QStringList keptFolders;
QHash<qint64, Kept> kept;

}

QSet<QString> runningBundleIdentifiers() {
    QSet<QString> identifiers;
    for (const QSet<QString>& each : identifiersOf(ProcessTables::processIds()))
        identifiers.unite(each);
    return identifiers;
}

QSet<QString> recentRunningBundleIdentifiers() {
    const QList<qint64> pids = ProcessTables::processIds();
    const QString procFolder = ProcessTables::procFolder();
    const QStringList folders = DesktopEntries::folders();
    const double now = Clock::now();
    std::lock_guard guard(keptLock);
    // Another process table or other applications folders (a test's) share nothing with these.
    if (procFolder != keptProcFolder || folders != keptFolders) {
        kept.clear();
        keptProcFolder = procFolder;
        keptFolders = folders;
    }
    QHash<qint64, Kept> fresh;
    fresh.reserve(pids.size());
    QList<qint64> toRead;
    for (const qint64 pid : pids) {
        const auto found = kept.constFind(pid);
        // A clock set back makes every age unknown.
        if (found != kept.constEnd() && now >= found->readAt && now - found->readAt < keptSeconds)
            fresh.insert(pid, *found);
        else
            toRead.append(pid);
    }
    if (!toRead.isEmpty()) {
        const QHash<qint64, QSet<QString>> read = identifiersOf(toRead);
        for (const qint64 pid : toRead)
            fresh.insert(pid, Kept{read.value(pid), now});
    }
    // Processes that ended are dropped here.
    kept = std::move(fresh);
    QSet<QString> identifiers;
    for (const Kept& each : std::as_const(kept))
        identifiers.unite(each.identifiers);
    return identifiers;
}
