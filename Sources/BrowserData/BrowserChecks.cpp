#include "BrowserData/BrowserChecks.h"

#include "Base/ReadFile.h"
#include "BrowserData/Discovery.h"
#include "Platform/AppRegistry.h"

#include <QFileInfo>
#include <QSet>

BrowserCheck checkBrowsers(const std::vector<BrowserPtr>& browsers, const QHash<QString, QString>& seen) {
    BrowserCheck check;
    QSet<QString> listed;
    for (const BrowserPtr& browser : browsers) {
        listed.insert(browser->bundleID());
        const QString version = applicationVersion(browser->app());
        check.versions.insert(browser->bundleID(), version);
        const auto before = seen.constFind(browser->bundleID());
        const QString note = before != seen.constEnd() && *before != version
            ? QStringLiteral(" after it updated to ") + version
            : QString();
        if (browser->family() != Family::chromium)
            continue;
        const QJsonObject cache = readJsonObject(browser->data() + QStringLiteral("/Local State"))
                                      .value_or(QJsonObject())
                                      .value(QLatin1String("profile"))
                                      .toObject()
                                      .value(QLatin1String("info_cache"))
                                      .toObject();
        if (cache.isEmpty()) {
            check.problems.append(browser->name() + QStringLiteral(" no longer lists its profiles where we read them")
                                  + note + u'.');
            continue;
        }
        const QStringList folders = cache.keys();
        const bool anyLeft = std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
            return QFileInfo::exists(browser->data() + u'/' + folder);
        });
        if (!anyLeft)
            check.problems.append(browser->name() + QStringLiteral("'s profile folders moved") + note + u'.');
    }

    for (auto it = seen.begin(); it != seen.end(); ++it) {
        if (listed.contains(it.key()))
            continue;
        const auto application = AppRegistry::applicationFor(it.key());
        if (!application || !QFileInfo::exists(*application) || isToolCopy(*application))
            continue;   // gone: forgotten at the next check
        const QString version = applicationVersion(*application);
        check.problems.append(
            QStringLiteral("Can't find ") + applicationName(*application) + QStringLiteral("'s profiles any more")
            + (version == it.value() ? QString() : QStringLiteral(" after it updated to ") + version) + u'.');
        check.versions.insert(it.key(), version);
    }
    return check;
}
