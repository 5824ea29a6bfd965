#pragma once

#include "BrowserData/Profile.h"
#include "Interface/Settings/SettingsModel.h"
#include "Platform/Activation.h"
#include "Store/AppRule.h"
#include "Store/LearnedSite.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class Prefs;

// What the Sites tab shows and does: the site rules (the user's and the organisation's), the app
// rules with the apps the menu offers, the learned picks, and the rules file. It holds no rule of
// its own: every list is read from the preferences and the settings' index when asked, and
// `changed` tells the view to read them again. The view keeps what is typed and chosen. Rows are
// maps of plain texts; the view shows every text as it is. Main thread only.
class SitesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsModel* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList profiles READ profileEntries NOTIFY changed)
    Q_PROPERTY(QVariantList ruleRows READ ruleRows NOTIFY changed)
    Q_PROPERTY(QString countNote READ countNote NOTIFY changed)
    Q_PROPERTY(QVariantList appRows READ appRows NOTIFY changed)
    Q_PROPERTY(QVariantList learnedRows READ learnedRows NOTIFY changed)
    Q_PROPERTY(QString learnedHeader READ learnedHeader NOTIFY changed)
    Q_PROPERTY(QString learnedNote READ learnedNote NOTIFY changed)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)
public:
    explicit SitesModel(QObject* parent = nullptr);

    SettingsModel* settings() const { return settings_; }
    void setSettings(SettingsModel* settings);

    // The profile menu's choices after "Choose a profile": {key, label} with "Name · Browser".
    QVariantList profileEntries() const;

    // The sites of the rule list: the user's and the organisation's, each once, in plain order.
    QStringList ruleSites() const;
    // One map per rule site: site, tile, owner ("user" or "organization"), profile (a
    // profileValue, empty when none fits), name, browser (" · Browser", empty without a profile),
    // warn (the text shown in place of a profile, else empty) and added.
    QVariantList ruleRows() const;
    // "3 rules · a rule beats the ranking for every link to that site."; empty without rules.
    QString countNote() const;

    // Whether the add row describes a rule: a site the text names and a profile chosen.
    Q_INVOKABLE bool canAddSite(const QString& text, const QString& profileKey) const;
    // Stores it; true when stored (the view then empties its field).
    Q_INVOKABLE bool addSiteRule(const QString& text, const QString& profileKey);
    Q_INVOKABLE void removeRule(const QString& site);

    // One map per app rule, by plain order of names: id, app, appName, tile, icon (a file URL or
    // empty), profile, name, browser, warn, added and help (the remove button's).
    QVariantList appRows() const;
    // The app menu's entries: {app, name}, the running apps links can come from and the apps
    // named by learned picks, each name once (case ignored), by the user's locale's order.
    Q_INVOKABLE QVariantList appEntries() const;
    // "Other…": the application the user chooses, as {app, name}; null when cancelled or when it
    // is no application that may be offered.
    Q_INVOKABLE QVariant browse() const;
    // Stores the rule for the app; true when stored.
    Q_INVOKABLE bool addAppRule(const QString& app, const QString& name, const QString& profileKey);
    Q_INVOKABLE void removeAppRule(const QString& app, const QString& name);

    // The learned picks, newest site first: site, tile, age, picks (up to two: key, profile,
    // name, warn, picked, undone), more, rule (the Make Rule tip; empty: no button), forget.
    QVariantList learnedRows() const;
    QString learnedHeader() const;
    QString learnedNote() const;
    Q_INVOKABLE void makeRule(const QString& site);
    Q_INVOKABLE void forget(const QString& site);
    Q_INVOKABLE void forgetAll();

    // The rules file: the message to show, or null when the user cancelled. An import reads the
    // chosen file off the main thread and gives null; its message comes with transferred, and
    // until then importing is true and a second import is not started.
    Q_INVOKABLE QVariant exportRules() const;
    Q_INVOKABLE QVariant importRules();
    bool importing() const { return importing_; }

    // The menu entry of a chosen file: a bundle with an identifier, or an application entry;
    // nothing for anything else, and for a browser or this program.
    static std::optional<AppRule> chosenApp(const QString& path, const QSet<QString>& browsers);

    // Tests run the import's reading where they choose; empty restores the worker threads.
    static void setBackgroundForTesting(std::function<void(std::function<void()>)> run = {});

    // Tests list running applications and find icons of their own.
    static void setRunningAppsForTesting(std::function<QList<Activation::App>()> running = {});
    static void setIconsForTesting(std::function<std::optional<QString>(const QString& bundleID)> icon = {});

signals:
    void settingsChanged();
    void importingChanged();
    // An import's message.
    void transferred(const QString& message);
    // What the lists show changed: read them again.
    void changed();

private:
    // A rule's date as the Added cell shows it; empty for none (0, not finite or before 1970).
    static QString day(double time);
    static ProfilePtr withKey(const std::vector<ProfilePtr>& profiles, const QString& key);
    // profile, name and " · Browser"; empty texts without a profile.
    static QVariantMap profileFields(const ProfilePtr& profile);
    static QString gone();
    // The profile Make Rule would name: the site's steady one, when the user has no rule for the
    // site and the profile is among the index's.
    ProfilePtr steadyProfile(const LearnedSite& site) const;

    std::vector<ProfilePtr> profiles() const;
    QSet<QString> browserIDs() const;
    Prefs* prefs() const;

    // App icons by bundle identifier, found once while the tab is shown.
    mutable QHash<QString, std::optional<QString>> icons_;
    bool importing_ = false;
    QPointer<SettingsModel> settings_;
    QList<QMetaObject::Connection> following_;
};
