#include "BrowserData/Discovery.h"

#include "Base/Download.h"
#include "Base/ListAddresses.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"
#include "BrowserData/Chromium/ChromiumProfiles.h"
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
        const auto installed = AppRegistry::applicationFor(id);
        const QString name = infoText(installed ? Bundle::infoDictionary(*installed) : std::nullopt, "CFBundleName")
                                 .value_or(QString::fromLatin1(each.name));
        const QString app = installed.value_or(QStringLiteral("/Applications/") + QString::fromLatin1(each.name)
                                               + QStringLiteral(".app"));
        auto browser = Browser::make(name, id, app, each.family, root + QLatin1String(each.data));
        setProfiles(*browser);
        result.push_back(browser);
    }
    return result;
}

std::vector<BrowserPtr> discoverBrowsers() {
    if (const auto root = Simulation::root())
        return simulatedBrowsers(*root);

    const auto own = Bundle::mainIdentifier();
    const auto known = knownBrowserList();
    const QStringList applications = AppRegistry::applicationsOpening(u"https");
    QSet<QString> copies;
    for (const QString& application : applications) {
        if (!isToolCopy(application))
            copies.insert(QDir::cleanPath(application));
    }

    std::vector<BrowserPtr> result;
    QSet<QString> taken;
    for (const QString& application : applications) {
        if (isToolCopy(application))
            continue;
        const QString id = infoText(Bundle::infoDictionary(application), "CFBundleIdentifier").value_or(QString());
        if (id.isEmpty() || (own && id == *own))
            continue;
        // The system's preferred copy stands for the identifier when it is among the copies.
        if (const auto preferred = AppRegistry::applicationFor(id); preferred
            && QDir::cleanPath(*preferred) != QDir::cleanPath(application)
            && copies.contains(QDir::cleanPath(*preferred)))
            continue;
        if (taken.contains(id))
            continue;
        taken.insert(id);

        if (id == u"com.apple.Safari") {
            auto safari = Browser::make(
                QStringLiteral("Safari"), id, application, Family::safari,
                Paths::home() + QStringLiteral("/Library/Containers/com.apple.Safari/Data/Library/Safari"));
            setProfiles(*safari);
            result.push_back(safari);
            continue;
        }

        std::optional<Family> family;
        QString data;
        const QJsonObject entry = known.value(id);
        const QJsonValue type = entry.value(QLatin1String("type"));
        const QJsonValue folder = entry.value(QLatin1String("config_dir_relative"));
        // A downloaded list must not choose folders outside Application Support.
        if (type.isString() && folder.isString() && isSafeRelativePath(folder.toString())) {
            family = familyFromRaw(Text::lower(type.toString()));
            if (family)
                data = Paths::appSupport() + u'/' + folder.toString();
        }
        if (!family || !QFileInfo::exists(data)) {
            const auto guess = guessFamilyAndData(application);
            if (!guess)
                continue;
            family = guess->first;
            data = guess->second;
        }

        auto browser = Browser::make(applicationName(application), id, application, *family, data);
        if (*family != Family::safari)
            setProfiles(*browser);
        if (!browser->profiles().empty())
            result.push_back(browser);
    }
    return result;
}
