#include "BrowserData/Discovery.h"

#include "Base/Download.h"
#include "Base/ListAddresses.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"
#include "BrowserData/Chromium/ChromiumProfiles.h"
#include "BrowserData/DesktopBrowsers.h"
#include "BrowserData/Firefox/FirefoxProfiles.h"
#include "BrowserData/Safari/SafariProfiles.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/AppRegistry.h"
#include "Platform/Bundle.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {

std::optional<QString> infoText(const std::optional<QVariantMap>& info, const char* key) {
    if (!info)
        return std::nullopt;
    const QVariant value = info->value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool hasChromiumProfiles(const QString& folder) {
    const auto state = readJsonObject(folder + QStringLiteral("/Local State"));
    return state && state->value(QLatin1String("profile")).isObject()
        && state->value(QLatin1String("profile")).toObject().contains(QLatin1String("info_cache"));
}

// One application the system lists for https links, in either layout.
struct Listed {
    QString app;   // the bundle folder, or the desktop entry's file
    QString id;    // its bundle identifier; empty when it names none
    bool toolCopy = false;
    const DesktopEntry* entry = nullptr;   // set for a desktop entry
};

// The desktop entry that stands for an identifier: the first whose well-known data folder
// exists (a browser installed both natively and from Flatpak or Snap is the copy that was used),
// else the first.
const DesktopEntry* desktopEntryFor(const QString& id, const std::vector<DesktopEntry>& entries) {
    const DesktopEntry* first = nullptr;
    for (const DesktopEntry& entry : entries) {
        if (desktopBundleIdentifier(entry.id) != id)
            continue;
        if (const auto known = wellKnownDesktopBrowser(entry.id); known && QFileInfo::exists(known->data))
            return &entry;
        if (!first)
            first = &entry;
    }
    return first;
}

// The copy the system prefers for an identifier: the registry's choice among bundles, else the
// first desktop entry that stands for it.
std::optional<QString> preferredCopy(const QString& id, const std::vector<DesktopEntry>& entries) {
    if (auto bundle = AppRegistry::applicationFor(id))
        return bundle;
    if (const DesktopEntry* entry = desktopEntryFor(id, entries))
        return entry->file;
    return std::nullopt;
}

// A bundle's family and data folder: the known-browser list's when its folder exists, else a guess.
std::optional<std::pair<Family, QString>> placeBundle(const Listed& listed, const QHash<QString, QJsonObject>& known) {
    const QJsonObject entry = known.value(listed.id);
    const QJsonValue type = entry.value(QLatin1String("type"));
    const QJsonValue folder = entry.value(QLatin1String("config_dir_relative"));
    // A downloaded list must not choose folders outside Application Support.
    if (type.isString() && folder.isString() && isSafeRelativePath(folder.toString())) {
        const auto family = familyFromRaw(Text::lower(type.toString()));
        const QString data = Paths::appSupport() + u'/' + folder.toString();
        if (family && QFileInfo::exists(data))
            return std::pair{*family, data};
    }
    return guessFamilyAndData(listed.app);
}

void setProfiles(Browser& browser) {
    switch (browser.family()) {
    case Family::chromium:
        browser.setProfiles(chromiumProfiles(browser));
        break;
    case Family::firefox:
        browser.setProfiles(firefoxProfiles(browser));
        break;
    case Family::safari:
        browser.setProfiles(safariProfiles(browser));
        break;
    }
}

// Any file can call itself "Chromium": a guess never lands in a well-known browser's folder, or
// the program it names would be given that browser's profiles and links.
bool isWellKnownData(const QString& folder) {
    const QString real = QFileInfo(folder).canonicalFilePath();
    for (const QString& known : wellKnownDataFolders()) {
        if (QFileInfo(known).canonicalFilePath() == real)
            return true;
    }
    return false;
}

// A desktop entry's family and data folder: the well-known browser's Linux folder when it
// exists, else a guess from the entry's program.
std::optional<std::pair<Family, QString>> placeDesktopEntry(const DesktopEntry& entry, bool& guessed) {
    guessed = false;
    if (const auto known = wellKnownDesktopBrowser(entry.id); known && QFileInfo::exists(known->data))
        return std::pair{known->family, known->data};
    auto guess = guessDesktopFamilyAndData(entry);
    guessed = guess.has_value();
    return guess;
}

// Two browsers of one name would give the picker two identical labels: a browser placed by a
// guess says which it is, and where names still meet, each of them does.
void nameApart(std::vector<BrowserPtr>& browsers, const QSet<const Browser*>& guessed) {
    const auto which = [](const Browser& browser) {
        return browser.app().endsWith(u".desktop") ? QFileInfo(browser.app()).completeBaseName() : browser.bundleID();
    };
    const auto shared = [&](const BrowserPtr& browser) {
        return std::count_if(browsers.begin(), browsers.end(),
                             [&](const BrowserPtr& other) { return other->name() == browser->name(); })
            > 1;
    };
    for (const bool onlyGuessed : {true, false}) {
        std::vector<bool> rename(browsers.size());
        for (std::size_t i = 0; i < browsers.size(); ++i)
            rename[i] = shared(browsers[i]) && (!onlyGuessed || guessed.contains(browsers[i].get()));
        for (std::size_t i = 0; i < browsers.size(); ++i) {
            if (!rename[i])
                continue;
            const Browser& old = *browsers[i];
            auto renamed = Browser::make(old.name() + QStringLiteral(" (") + which(old) + u')', old.bundleID(),
                                         old.app(), old.family(), old.data());
            setProfiles(*renamed);
            browsers[i] = renamed;
        }
    }
}

}

QString applicationVersion(const QString& application) {
    return infoText(Bundle::infoDictionary(application), "CFBundleShortVersionString").value_or(QStringLiteral("?"));
}

QString applicationName(const QString& application) {
    return infoText(Bundle::infoDictionary(application), "CFBundleName")
        .value_or(QFileInfo(application).completeBaseName());
}

bool isToolCopy(const QString& application) {
    const QString path = QDir::cleanPath(application);
    const QString home = Paths::home();
    return path.startsWith(home + QStringLiteral("/Library/Caches/"))
        || path.startsWith(home + QStringLiteral("/.cache/"));
}

QHash<QString, QJsonObject> knownBrowserList() {
    const auto bytes =
        cachedDownload(QStringLiteral("known-browsers.json"), QString::fromLatin1(ListAddresses::knownBrowsers), 7);
    if (!bytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isArray())
        return {};
    const QJsonArray list = listOfObjects(document.array());
    QHash<QString, QJsonObject> known;
    for (const QJsonValue& entry : list) {
        const QJsonValue id = entry.toObject().value(QLatin1String("id"));
        if (id.isString())
            known.insert(id.toString(), entry.toObject());
    }
    return known;
}

std::optional<std::pair<Family, QString>> guessFamilyAndData(const QString& application) {
    const QString support = Paths::appSupport();
    const QString ini = application + QStringLiteral("/Contents/Resources/application.ini");
    if (QFileInfo::exists(ini)) {
        QString name;
        for (const IniSection& section : readINI(ini)) {
            if (section.section == u"App") {
                name = section.values.value(QStringLiteral("Name"));
                break;
            }
        }
        // The name becomes a folder below Application Support: never one outside it.
        if (!isSafeRelativePath(name))
            return std::nullopt;
        for (const QString& candidate : {name, Text::lower(name)}) {
            if (QFileInfo::exists(support + u'/' + candidate + QStringLiteral("/profiles.ini")))
                return std::pair{Family::firefox, support + u'/' + candidate};
        }
        return std::nullopt;
    }
    if (!QFileInfo(application + QStringLiteral("/Contents/Frameworks")).isDir())
        return std::nullopt;
    QStringList names;
    const auto info = Bundle::infoDictionary(application);
    for (const char* key : {"CFBundleName", "CFBundleDisplayName"}) {
        if (const auto name = infoText(info, key))
            names << *name;
    }
    names << QFileInfo(application).completeBaseName();
    names.removeAll(QString());
    names.removeDuplicates();
    for (const QString& name : names) {
        if (!isSafeRelativePath(name))
            continue;
        for (const QString& folder : {support + u'/' + name, support + u'/' + name + QStringLiteral("/User Data")}) {
            if (hasChromiumProfiles(folder))
                return std::pair{Family::chromium, folder};
        }
    }
    return std::nullopt;
}

std::optional<std::pair<Family, QString>> guessDesktopFamilyAndData(const DesktopEntry& entry) {
    if (entry.command.isEmpty())
        return std::nullopt;
    // A link in /usr/bin leads to the program's own folder, where its application.ini lies.
    const QString program = QFileInfo(entry.command.front()).canonicalFilePath();
    const QString ini = QFileInfo(program).absolutePath() + QStringLiteral("/application.ini");
    if (!program.isEmpty() && QFileInfo::exists(ini)) {
        QString vendor;
        QString name;
        for (const IniSection& section : readINI(ini)) {
            if (section.section == u"App") {
                vendor = section.values.value(QStringLiteral("Vendor"));
                name = section.values.value(QStringLiteral("Name"));
                break;
            }
        }
        // Both become folders below the home: never one outside it.
        if (!isPlainComponent(name) || (!vendor.isEmpty() && !isPlainComponent(vendor)))
            return std::nullopt;
        // The older places under the home first, as the browser itself prefers them.
        const QString path = (vendor.isEmpty() ? QString() : Text::lower(vendor) + u'/') + Text::lower(name);
        const QStringList folders{Paths::home() + QStringLiteral("/.") + path,
                                  Paths::home() + QStringLiteral("/.") + Text::lower(name),
                                  Paths::config() + u'/' + path};
        for (const QString& folder : folders) {
            if (QFileInfo::exists(folder + QStringLiteral("/profiles.ini")) && !isWellKnownData(folder))
                return std::pair{Family::firefox, folder};
        }
        return std::nullopt;
    }
    QStringList names{entry.name, desktopBundleIdentifier(entry.id), QFileInfo(entry.command.front()).fileName()};
    names.removeDuplicates();
    for (const QString& name : names) {
        if (!isPlainComponent(name))
            continue;
        for (const QString& folder : {Paths::config() + u'/' + name, Paths::config() + u'/' + Text::lower(name)}) {
            if (hasChromiumProfiles(folder) && !isWellKnownData(folder))
                return std::pair{Family::chromium, folder};
        }
    }
    return std::nullopt;
}

std::vector<BrowserPtr> simulatedBrowsers(const QString& root) {
    struct Simulated {
        const char* bundleID;
        const char* name;
        Family family;
        const char* data;
    };
    const Simulated browsers[] = {
        {"com.google.Chrome", "Google Chrome", Family::chromium, "/Google/Chrome"},
        {"org.mozilla.firefox", "Firefox", Family::firefox, "/Firefox"},
        {"com.apple.Safari", "Safari", Family::safari, "/Safari/Container"},
    };
    std::vector<BrowserPtr> result;
    for (const Simulated& each : browsers) {
        const QString id = QString::fromLatin1(each.bundleID);
        QString name = QString::fromLatin1(each.name);
        QString app = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        // The world's own applications stand for the installed ones, so that nothing of the
        // machine's shows in it.
        const QString bundle = root + QStringLiteral("/Applications/") + name + QStringLiteral(".app");
        if (const auto info = Bundle::infoDictionary(bundle); infoText(info, "CFBundleIdentifier") == id) {
            app = bundle;
            name = infoText(info, "CFBundleName").value_or(name);
        }
        auto browser = Browser::make(name, id, app, each.family, root + QLatin1String(each.data));
        setProfiles(*browser);
        result.push_back(browser);
    }
    return result;
}

// The installed browsers; those without a profile yet only when asked for.
static std::vector<BrowserPtr> discovered(bool withoutProfiles) {
    if (const auto root = Simulation::root())
        return simulatedBrowsers(*root);

    const auto own = Bundle::mainIdentifier();
    const auto known = knownBrowserList();
    const std::vector<DesktopEntry> entries = DesktopEntries::installed();

    // The system's order: bundles as the registry lists them, then desktop entries in theirs.
    std::vector<Listed> listed;
    for (const QString& application : AppRegistry::applicationsOpening(u"https")) {
        listed.push_back({application,
                          infoText(Bundle::infoDictionary(application), "CFBundleIdentifier").value_or(QString()),
                          isToolCopy(application), nullptr});
    }
    for (const DesktopEntry& entry : entries) {
        if (entry.opens(u"https"))
            listed.push_back(
                {entry.file, desktopBundleIdentifier(entry.id), isToolCopy(entry.command.front()), &entry});
    }
    QSet<QString> copies;
    for (const Listed& each : listed) {
        if (!each.toolCopy)
            copies.insert(QDir::cleanPath(each.app));
    }

    std::vector<BrowserPtr> result;
    QSet<const Browser*> guessed;
    QSet<QString> taken;
    for (const Listed& each : listed) {
        if (each.toolCopy || each.id.isEmpty() || (own && each.id == *own))
            continue;
        // The system's preferred copy stands for the identifier when it is among the copies.
        if (const auto preferred = preferredCopy(each.id, entries); preferred
            && QDir::cleanPath(*preferred) != QDir::cleanPath(each.app) && copies.contains(QDir::cleanPath(*preferred)))
            continue;
        if (taken.contains(each.id))
            continue;
        taken.insert(each.id);

        if (each.id == u"com.apple.Safari") {
            auto safari = Browser::make(
                QStringLiteral("Safari"), each.id, each.app, Family::safari,
                Paths::home() + QStringLiteral("/Library/Containers/com.apple.Safari/Data/Library/Safari"));
            setProfiles(*safari);
            result.push_back(safari);
            continue;
        }

        bool guess = false;
        auto placed = each.entry ? placeDesktopEntry(*each.entry, guess) : placeBundle(each, known);
        // A well-known browser that was never started has no data folder yet, and no profile.
        if (!placed && withoutProfiles && each.entry) {
            if (const auto wellKnown = wellKnownDesktopBrowser(each.entry->id))
                placed = std::pair{wellKnown->family, wellKnown->data};
        }
        if (!placed)
            continue;
        const QString name = each.entry ? each.entry->name : applicationName(each.app);
        auto browser = Browser::make(name, each.id, each.app, placed->first, placed->second);
        if (placed->first != Family::safari)
            setProfiles(*browser);
        if (browser->profiles().empty() && !withoutProfiles)
            continue;
        if (guess)
            guessed.insert(browser.get());
        result.push_back(browser);
    }
    nameApart(result, guessed);
    return result;
}

std::vector<BrowserPtr> discoverBrowsers() {
    return discovered(false);
}

std::vector<BrowserPtr> installedBrowsers() {
    return discovered(true);
}
