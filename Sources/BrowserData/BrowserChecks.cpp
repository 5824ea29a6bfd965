/*
 * Finds out which version of each browser is present and tells the user when its profiles can't be
 * found where they are expected. checkBrowsers first goes through the browsers that were
 * discovered, then through those remembered from the previous check that discovery no longer gave.
 * The versions it returns are what the next check needs as its seen argument. browserVersion
 * supplies them, preferring the application bundle and falling back to files the browser wrote;
 * text from those files must pass versionText first.
 */
#include "BrowserData/BrowserChecks.h"

#include "Base/ReadFile.h"
#include "BrowserData/Discovery.h"
#include "BrowserData/Firefox/FirefoxProfiles.h"
#include "Platform/AppRegistry.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

// Besides being shown, this is the value by which browserVersion recognises that the bundle gave
// no version, so it has to match what applicationVersion returns in that case.
const QString unknownVersion = QStringLiteral("?");

// A version as a browser writes it ("156.0.8078.149", "128.5.0esr"); anything else read from
// its files is not shown.
std::optional<QString> versionText(const QString& text) {
    // A digit and up to 39 more characters, so 1 to 40 in all. Trimming comes first because \z,
    // unlike $, does not tolerate a final newline.
    static const QRegularExpression shape(QStringLiteral("\\A[0-9][0-9A-Za-z.+-]{0,39}\\z"));
    const QString trimmed = text.trimmed();
    if (!shape.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> chromiumLastVersion(const Browser& browser) {
    const auto bytes = readFile(browser.data() + QStringLiteral("/Last Version"), 256);
    return bytes ? versionText(QString::fromUtf8(*bytes)) : std::nullopt;
}

// "LastVersion=128.5.0_20241118194021/20241118194021": the version before the build id.
std::optional<QString> firefoxLastVersion(const Browser& browser) {
    std::optional<QString> newest;
    QDateTime newestTime;
    for (const ProfilePtr& profile : browser.profiles()) {
        if (profile->container())
            continue;
        const QString file = profile->path() + QStringLiteral("/compatibility.ini");
        const QDateTime time = QFileInfo(file).lastModified();
        // A file that is not strictly newer than the accepted one is not even read, so on equal
        // times the earlier profile wins.
        if (newest && !(time > newestTime))
            continue;
        for (const IniSection& section : readINI(file)) {
            if (section.section != u"Compatibility")
                continue;
            const QString last = section.values.value(QStringLiteral("LastVersion"));
            // The time is recorded only along with a usable version; a newer file without one
            // therefore can't hide the version of an older file. Text without an underscore is
            // taken whole.
            if (const auto version = versionText(last.section(u'_', 0, 0))) {
                newest = version;
                newestTime = time;
            }
            // The first Compatibility section settles the file, even if its version was unusable.
            break;
        }
    }
    return newest;
}

}

// The bundle's version wins, and the files are read only when it is unknown. Safari has no such
// file here, so it stays at "?".
QString browserVersion(const Browser& browser) {
    if (const QString bundled = applicationVersion(browser.app()); bundled != unknownVersion)
        return bundled;
    std::optional<QString> written;
    switch (browser.family()) {
    case Family::chromium:
        written = chromiumLastVersion(browser);
        break;
    case Family::firefox:
        written = firefoxLastVersion(browser);
        break;
    case Family::safari:
        break;
    }
    return written.value_or(unknownVersion);
}

BrowserCheck checkBrowsers(const std::vector<BrowserPtr>& browsers, const QHash<QString, QString>& seen) {
    BrowserCheck check;
    QSet<QString> listed;
    for (const BrowserPtr& browser : browsers) {
        listed.insert(browser->bundleID());
        const QString version = browserVersion(*browser);
        check.versions.insert(browser->bundleID(), version);
        const auto before = seen.constFind(browser->bundleID());
        // A browser seen for the first time does not count as updated. The flag chooses only the
        // wording: missing profiles are reported with or without an update. A change from or to
        // "?" counts as an update too.
        const bool updated = before != seen.constEnd() && *before != version;
        // The version is already stored at this point, so browsers of the other families are
        // remembered although their profiles are not examined.
        if (browser->family() != Family::chromium)
            continue;
        // Each step falls back to an empty object, so an unreadable file, a missing key and an
        // empty list of profiles end in the same message.
        const QJsonObject cache = readJsonObject(browser->data() + QStringLiteral("/Local State"))
                                      .value_or(QJsonObject())
                                      .value(QLatin1String("profile"))
                                      .toObject()
                                      .value(QLatin1String("info_cache"))
                                      .toObject();
        if (cache.isEmpty()) {
            check.problems.append(
                updated ? QCoreApplication::translate("BrowserChecks",
                                                      "%1 no longer lists its profiles where we read them after it "
                                                      "updated to %2.")
                              .arg(browser->name(), version)
                        : QCoreApplication::translate("BrowserChecks",
                                                      "%1 no longer lists its profiles where we read them.")
                              .arg(browser->name()));
            continue;
        }
        const QStringList folders = cache.keys();
        // One remaining folder is enough; profiles removed singly are no sign that the browser
        // moved them.
        const bool anyLeft = std::any_of(folders.begin(), folders.end(), [&](const QString& folder) {
            return QFileInfo::exists(browser->data() + u'/' + folder);
        });
        if (!anyLeft)
            check.problems.append(
                updated
                    ? QCoreApplication::translate("BrowserChecks", "%1's profile folders moved after it updated to %2.")
                          .arg(browser->name(), version)
                    : QCoreApplication::translate("BrowserChecks", "%1's profile folders moved.").arg(browser->name()));
    }

    // Browsers that were known before but not discovered now. They are a problem only if the
    // application is still installed; otherwise the user simply removed it.
    for (auto it = seen.begin(); it != seen.end(); ++it) {
        if (listed.contains(it.key()))
            continue;
        const auto application = AppRegistry::applicationFor(it.key());
        if (!application || !QFileInfo::exists(*application) || isToolCopy(*application))
            continue;   // gone: forgotten at the next check
        const QString version = applicationVersion(*application);
        check.problems.append(version == it.value()
                                  ? QCoreApplication::translate("BrowserChecks", "Can't find %1's profiles any more.")
                                        .arg(applicationName(*application))
                                  : QCoreApplication::translate(
                                        "BrowserChecks", "Can't find %1's profiles any more after it updated to %2.")
                                        .arg(applicationName(*application), version));
        // Kept so that the next check reports the browser again. With "120" remembered and "121"
        // installed, this check mentions the update; the next one, given "121", says only that the
        // profiles can't be found.
        check.versions.insert(it.key(), version);
    }
    return check;
}
