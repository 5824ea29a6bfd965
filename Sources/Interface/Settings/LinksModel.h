#pragma once

#include "BrowserData/Profile.h"
#include "Interface/Settings/LinksRows.h"
#include "Interface/Settings/SettingsModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

// What the Links and Extension tabs show and do. It refreshes itself a turn after it gets its
// settings, and the view refreshes it once a second: what touches the disk or lists processes (whether a profile has the
// extension, which browsers run, their scripting permissions) runs off the main thread, one
// refresh at a time, and its answer is dropped once the model is gone; so is the Safari
// extension's state, asked one request at a time until it is on. Switches write the preferences
// at once. Main thread only.
class LinksModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsModel* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    // "links" or "extensionPart": which tab it serves (the Extension tab has no desktop rows).
    Q_PROPERTY(QString part READ part WRITE setPart NOTIFY settingsChanged)
    // False for a copy that only measures: it asks the system nothing.
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY settingsChanged)

    Q_PROPERTY(bool isDefault READ isDefault NOTIFY stateChanged)
    Q_PROPERTY(bool mayClickMenus READ mayClickMenus NOTIFY stateChanged)
    Q_PROPERTY(bool safariExtension READ safariExtension NOTIFY stateChanged)
    Q_PROPERTY(bool mayRaise READ mayRaise NOTIFY stateChanged)
    Q_PROPERTY(bool denied READ denied NOTIFY stateChanged)
    Q_PROPERTY(QStringList runningChromium READ runningChromium NOTIFY stateChanged)
    Q_PROPERTY(QStringList withExtension READ withExtension NOTIFY stateChanged)
    // Whether this system can drive other apps by script, and other apps' windows.
    Q_PROPERTY(bool scripting READ scripting CONSTANT)
    Q_PROPERTY(bool windowControl READ windowControl CONSTANT)

    Q_PROPERTY(QVariantList desktop READ desktop NOTIFY desktopChanged)
    Q_PROPERTY(QVariantMap switches READ switches NOTIFY switchesChanged)
    Q_PROPERTY(QString clipDesc READ clipDesc NOTIFY shortcutsChanged)
    Q_PROPERTY(QString undoDesc READ undoDesc NOTIFY shortcutsChanged)

    Q_PROPERTY(bool safariProfiles READ safariProfiles NOTIFY indexChanged)
    Q_PROPERTY(bool hasExtensionProfiles READ hasExtensionProfiles NOTIFY indexChanged)
    Q_PROPERTY(QString extensionBrowsers READ extensionBrowsers NOTIFY indexChanged)
    Q_PROPERTY(QString extensionNote READ extensionNote NOTIFY stateChanged)
    Q_PROPERTY(QVariantList extensionGroups READ extensionGroups NOTIFY stateChanged)

public:
    // What the model asks of the system; tests put fakes in its place.
    struct Probes {
        // Runs work off the main thread.
        std::function<void(std::function<void()>)> background;
        // The bundle identifiers of the running applications.
        std::function<QSet<QString>()> running;
        std::function<bool(const Profile&)> has;
        // The Safari extension's state for Safari's data folders (the simulated world's keep it in
        // their own files): answer (from any thread) once.
        std::function<void(const QStringList& safariFolders, bool simulated, std::function<void(bool)> answer)> safari;
        // Opens a link in a profile, the outcome ignored.
        std::function<void(const ProfilePtr&, const QString& url)> open;
        bool scripting = false;
        bool windowControl = false;
    };
    static Probes standardProbes();
    // Replaces the probes; none puts the standard ones back.
    static void setProbesForTesting(std::optional<Probes> probes = std::nullopt);

    explicit LinksModel(QObject* parent = nullptr);

    SettingsModel* settings() const { return settings_; }
    void setSettings(SettingsModel* settings);
    QString part() const { return part_; }
    void setPart(const QString& part);
    bool live() const { return live_; }
    void setLive(bool live);

    bool isDefault() const { return isDefault_; }
    bool mayClickMenus() const { return mayClickMenus_; }
    bool safariExtension() const { return safariExtension_; }
    bool mayRaise() const { return control_.mayRaise; }
    bool denied() const { return control_.denied; }
    QStringList runningChromium() const { return runningChromium_; }
    QStringList withExtension() const { return withExtension_; }
    bool scripting() const;
    bool windowControl() const;

    // One map per desktop row: id, name, desc, on (the app may take links) and switchable
    // (false for a row known only through allowed hosts).
    QVariantList desktop() const;
    const std::vector<LinksRows::DesktopRow>& desktopRows() const { return rows_; }
    // The switches bound to preferences, by the preference's name ("routing" is on while routing
    // is not turned off).
    QVariantMap switches() const;
    QString clipDesc() const;
    QString undoDesc() const;

    bool safariProfiles() const;
    bool hasExtensionProfiles() const { return !extensionProfiles().empty(); }
    std::vector<ProfilePtr> extensionProfiles() const;
    std::vector<ProfilePtr> missing() const;
    QString extensionBrowsers() const;
    QString extensionNote() const;
    // The extension profiles by browser, in the order each browser first occurs: bundleID, name,
    // icon (a file URL or empty), count ("1 of 3") and rows (key, name, has), those that have the
    // extension first.
    QVariantList extensionGroups() const;

    // Reads the system state again; nothing while a refresh is under way or the model only
    // measures.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void makeDefault();
    // Asks for the permission to script the running Chromium browsers, or asks again.
    Q_INVOKABLE void allow();
    Q_INVOKABLE void askAgain();
    // Asks whether other apps' windows may be driven; the refresh reads the answer.
    Q_INVOKABLE void askAccessibility();
    Q_INVOKABLE void setSwitch(const QString& name, bool on);
    Q_INVOKABLE void setAppOn(const QString& id, bool on);
    // Opens the extension's store page, else the bundled add-on, in the profile.
    Q_INVOKABLE void addExtension(const QString& profileKey);
    // A shortcut recorder stored a shortcut.
    Q_INVOKABLE void shortcutChanged();

signals:
    void settingsChanged();
    void stateChanged();
    void desktopChanged();
    void switchesChanged();
    void shortcutsChanged();
    void indexChanged();

private:
    struct Answer {
        QStringList withExtension;
        QStringList runningChromium;
        QList<Opener::ScriptPermission> permissions;
    };
    void answered(const Answer& answer);
    void askSafari();
    void updateDesktop();
    QStringList chromium() const;
    std::shared_ptr<const Index> index() const;
    Prefs* prefs() const;

    QPointer<SettingsModel> settings_;
    QList<QMetaObject::Connection> following_;
    QString part_ = QStringLiteral("links");
    bool live_ = true;
    bool busy_ = false;
    bool safariAsking_ = false;

    bool isDefault_ = false;
    bool mayClickMenus_ = false;
    bool safariExtension_ = false;
    LinksRows::Control control_;
    QStringList runningChromium_;
    QStringList withExtension_;
    std::vector<LinksRows::DesktopRow> rows_;
    mutable QHash<QString, QString> icons_;
};
