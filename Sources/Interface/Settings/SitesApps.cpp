// The Sites tab's app rules and the apps its menu offers.

#include "Base/Text.h"
#include "BrowserData/DesktopBrowsers.h"
#include "Interface/Controls/Texts.h"
#include "Interface/Settings/SitesModel.h"
#include "Platform/AppIcon.h"
#include "Platform/AppRegistry.h"
#include "Platform/BuildInfo.h"
#include "Platform/Bundle.h"
#include "Platform/DesktopEntries.h"
#include "Store/Prefs.h"
#include "Store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <algorithm>

namespace {

// Shared by all models in the process; while they are empty, the real lookups run.
std::function<QList<Activation::App>()> runningForTesting;
std::function<std::optional<QString>(const QString&)> iconForTesting;

// Every running application, once per bundle or desktop entry.
QList<Activation::App> runningApps() {
    return runningForTesting ? runningForTesting() : Activation::runningApps();
}

// The picture file of an app by its bundle identifier: its bundle's, else its desktop entry's.
std::optional<QString> iconOf(const QString& bundleID) {
    if (bundleID.isEmpty())
        return std::nullopt;
    if (iconForTesting)
        return iconForTesting(bundleID);
    // A bundle that is found settles the answer even if it has no picture. Desktop entries are
    // tried only without one, and the first folder holding the file wins.
    if (const auto bundle = AppRegistry::applicationFor(bundleID))
        return AppIcon::file(*bundle);
    for (const QString& folder : DesktopEntries::folders()) {
        const QString entry = folder + u'/' + bundleID + QStringLiteral(".desktop");
        if (QFileInfo(entry).isFile())
            return AppIcon::file(entry);
    }
    return std::nullopt;
}

bool isOwnOrBrowser(const QString& bundleID, const QSet<QString>& browsers) {
    return bundleID == BuildInfo::bundleIdentifier || browsers.contains(bundleID);
}

// Holds the two values addAppRule() takes besides a profile; an empty app marks an entry known by
// name alone.
QVariantMap entryOf(const AppRule& rule) {
    return {{QStringLiteral("app"), rule.app}, {QStringLiteral("name"), rule.name}};
}

}

void SitesModel::setRunningAppsForTesting(std::function<QList<Activation::App>()> running) {
    runningForTesting = std::move(running);
}

void SitesModel::setIconsForTesting(std::function<std::optional<QString>(const QString&)> icon) {
    iconForTesting = std::move(icon);
}

// Makes a row of each stored rule and looks its profile key up among the present profiles. A rule
// whose profile is not found keeps its row, with a warning.
QVariantList SitesModel::appRows() const {
    const Prefs* preferences = prefs();
    if (!preferences)
        return {};
    QList<AppRule> rules = preferences->appRules();
    std::stable_sort(rules.begin(), rules.end(),
                     [](const AppRule& a, const AppRule& b) { return Text::plainLess(a.name, b.name); });
    const std::vector<ProfilePtr> all = profiles();
    QVariantList rows;
    for (const AppRule& rule : rules) {
        const ProfilePtr profile = withKey(all, rule.profile);
        QVariantMap row = profileFields(profile);
        // The lookup can search the disk, so its result is kept per app for later calls; a missing
        // picture is stored as nullopt and not searched for again.
        auto known = icons_.constFind(rule.app);
        if (known == icons_.constEnd())
            known = icons_.insert(rule.app, iconOf(rule.app));
        const std::optional<QString>& icon = *known;
        row.insert(QStringLiteral("id"), rule.id());
        row.insert(QStringLiteral("app"), rule.app);
        row.insert(QStringLiteral("appName"), rule.name);
        row.insert(QStringLiteral("tile"), Texts::initial(rule.name));
        row.insert(QStringLiteral("icon"), icon ? QUrl::fromLocalFile(*icon).toString() : QString());
        row.insert(QStringLiteral("warn"), profile ? QString() : gone());
        row.insert(QStringLiteral("added"), day(rule.time));
        row.insert(QStringLiteral("help"), Texts::fill(tr("Remove the rule for %1"), {rule.name}));
        rows.append(row);
    }
    return rows;
}

// Merges learned names with the running apps, keyed by lower-case name. A learned "notes" and a
// running "Notes" give one entry, with the running app's spelling and identifier.
QVariantList SitesModel::appEntries() const {
    const Prefs* preferences = prefs();
    if (!preferences)
        return {};
    QHash<QString, AppRule> table;
    for (const Learned& pick : preferences->learned()) {
        // No identifier is known for a learned name, so app stays empty; of two spellings the
        // later one stays.
        if (pick.source)
            table.insert(Text::lower(*pick.source), AppRule{QString(), *pick.source, QString(), 0});
    }
    const QSet<QString> browsers = browserIDs();
    // A running app takes the place of a learned name that differs only in case.
    for (const Activation::App& app : runningApps()) {
        // The identifier is tested for presence before it is read, so the order of these
        // conditions matters. An app skipped here leaves a learned entry of its name in place.
        if (!Store::isSource(app) || !app.bundleID || app.bundleID->isEmpty() || isOwnOrBrowser(*app.bundleID, browsers)
            || app.name.isEmpty())
            continue;
        table.insert(Text::lower(app.name), AppRule{*app.bundleID, app.name, QString(), 0});
    }
    // The hash gives its values in no set order, so they are sorted; the second comparison settles
    // names the locale holds equal.
    QList<AppRule> entries = table.values();
    std::sort(entries.begin(), entries.end(), [](const AppRule& a, const AppRule& b) {
        const int order = Text::localizedStandardCompare(a.name, b.name);
        return order != 0 ? order < 0 : Text::plainLess(a.name, b.name);
    });
    QVariantList result;
    for (const AppRule& entry : entries)
        result.append(entryOf(entry));
    return result;
}

std::optional<AppRule> SitesModel::chosenApp(const QString& path, const QSet<QString>& browsers) {
    // Drops a trailing slash, with which fileName() would be empty further down:
    // "/Apps/Notes.app/" ends as "Notes".
    const QString clean = QDir::cleanPath(path);
    const QFileInfo file(clean);
    if (file.isFile() && clean.endsWith(QStringLiteral(".desktop"))) {
        const std::optional<DesktopEntry> entry = DesktopEntries::read(clean);
        // An entry that opens web links is a browser, this program's own included.
        if (!entry || entry->name.isEmpty() || entry->opens(u"https") || entry->opens(u"http"))
            return std::nullopt;
        QString id = entry->id;
        id.chop(QStringLiteral(".desktop").size());
        // The entry is refused under either of its identifiers: the bare one, or the one
        // desktopBundleIdentifier() gives for it.
        if (id.isEmpty() || isOwnOrBrowser(id, browsers)
            || isOwnOrBrowser(desktopBundleIdentifier(entry->id), browsers))
            return std::nullopt;
        return AppRule{id, entry->name, QString(), 0};
    }
    if (!file.isDir())
        return std::nullopt;
    const std::optional<QVariantMap> info = Bundle::infoDictionary(clean);
    const QVariant identifier = info ? info->value(QStringLiteral("CFBundleIdentifier")) : QVariant();
    // A missing identifier is an invalid QVariant and fails the type test too; a number is refused
    // rather than turned into text.
    if (identifier.typeId() != QMetaType::QString || identifier.toString().isEmpty()
        || isOwnOrBrowser(identifier.toString(), browsers))
        return std::nullopt;
    QString name = file.fileName();
    if (name.endsWith(QStringLiteral(".app")))
        name.chop(4);
    if (name.isEmpty())
        return std::nullopt;
    return AppRule{identifier.toString(), name, QString(), 0};
}

QVariant SitesModel::browse() const {
    // The application behind "Other…": a file the user picked (an "X.app" folder or a desktop
    // entry), nothing when cancelled or when the settings were handed no dialog.
    const auto& choose = settings_ ? settings_->facilities().chooseApp : nullptr;
    // choose is a copy of the function, not a reference into the settings, so it lasts while a
    // dialog is open.
    const std::optional<QString> path = choose ? choose() : std::nullopt;
    if (!path)
        return {};
    const std::optional<AppRule> chosen = chosenApp(*path, browserIDs());
    // A refused app and a cancelled choice look alike to the caller: both give an invalid
    // QVariant.
    return chosen ? QVariant(entryOf(*chosen)) : QVariant();
}

bool SitesModel::addAppRule(const QString& app, const QString& name, const QString& profileKey) {
    Prefs* preferences = prefs();
    if (!preferences || name.isEmpty())
        return false;
    // The key is resolved at this moment, so a profile that has gone since it was offered gives
    // false and no rule is stored.
    const ProfilePtr profile = withKey(profiles(), profileKey);
    if (!profile)
        return false;
    preferences->setAppRule(app, name, *profile);
    return true;
}

// The profile and the time are left blank, so the app and the name alone tell which rule to
// remove.
void SitesModel::removeAppRule(const QString& app, const QString& name) {
    if (Prefs* preferences = prefs())
        preferences->removeAppRule(AppRule{app, name, QString(), 0});
}
