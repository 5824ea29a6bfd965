#pragma once

#include "Interface/Settings/SettingsModel.h"
#include "Store/ColourMode.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// What the General tab shows and does: the panel shortcut's row, the profile order and colour
// pickers, page search, the profiles shown in the panel, Full Disk Access and launch at login
// (read from the system when the tab comes on screen, Full Disk Access again every second), the
// update controls and the mail to support. Everything else it reads from the preferences and the
// settings' index when asked. A measuring copy asks the system nothing and keeps no timer. Main
// thread only.
class GeneralModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsModel* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool measuring READ measuring WRITE setMeasuring NOTIFY measuringChanged)
    Q_PROPERTY(QString panelText READ panelText NOTIFY shortcutChanged)
    Q_PROPERTY(QVariantList orders READ orders CONSTANT)
    Q_PROPERTY(QString order READ order WRITE setOrder NOTIFY orderChanged)
    Q_PROPERTY(QString orderText READ orderText NOTIFY orderChanged)
    Q_PROPERTY(QVariantList colourModes READ colourModes CONSTANT)
    Q_PROPERTY(QString colours READ colours WRITE setColours NOTIFY coloursChanged)
    Q_PROPERTY(QString coloursText READ coloursText NOTIFY coloursChanged)
    Q_PROPERTY(bool pageSearch READ pageSearch WRITE setPageSearch NOTIFY pageSearchChanged)
    Q_PROPERTY(QVariantList profiles READ profiles NOTIFY profilesChanged)
    Q_PROPERTY(QVariantList hiddenProfiles READ hiddenProfiles NOTIFY hiddenProfilesChanged)
    Q_PROPERTY(bool diskAccess READ diskAccess NOTIFY diskAccessChanged)
    Q_PROPERTY(bool loginItem READ loginItem NOTIFY loginChanged)
    Q_PROPERTY(QString loginProblem READ loginProblem NOTIFY loginChanged)
    Q_PROPERTY(bool updatesOn READ updatesOn NOTIFY updatesChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically WRITE setChecksAutomatically NOTIFY updatesChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY updatesChanged)
    Q_PROPERTY(QString supportLine READ supportLine CONSTANT)
    Q_PROPERTY(QString mailProblem READ mailProblem NOTIFY mailProblemChanged)
public:
    // The seconds between two readings of Full Disk Access while the tab is shown.
    static constexpr double recheckSeconds = 1.0;

    explicit GeneralModel(QObject* parent = nullptr);

    SettingsModel* settings() const { return settings_; }
    void setSettings(SettingsModel* settings);
    bool measuring() const { return measuring_; }
    void setMeasuring(bool measuring);

    // The panel shortcut's problem, else the row's description.
    QString panelText() const;
    // The shortcut was recorded and registered again: its problem may have changed.
    Q_INVOKABLE void recheckShortcut() { emit shortcutChanged(); }

    // The pickers' options in order, {value, label}; the current value as its raw text and the
    // row's description for it.
    static QVariantList orders();
    QString order() const;
    void setOrder(const QString& value);
    QString orderText() const;
    static QVariantList colourModes();
    QString colours() const;
    void setColours(const QString& value);
    QString coloursText() const;
    // The Colours row's description for a mode.
    static QString colourModeText(ColourMode mode);

    bool pageSearch() const;
    void setPageSearch(bool on);

    // Every profile of the index in its order, hidden ones too: key, profile (a profileValue),
    // name and browser. Empty without an index. A new index alone makes a new list, so the rows
    // (and the focus on a switch) stay while profiles are shown and hidden.
    QVariantList profiles() const;
    // The keys of the profiles left out of the panel.
    QVariantList hiddenProfiles() const;
    // Shows or hides the profile in the panel; the other hidden profiles stay as they are.
    Q_INVOKABLE void showProfile(const QString& key, bool shown);

    bool diskAccess() const { return diskAccess_; }

    bool loginItem() const { return loginItem_; }
    QString loginProblem() const { return loginProblem_; }
    // The launch-at-login switch moved: a change the system does not already show is asked for,
    // then the switch shows what the system reports, after a refusal or a pending approval too.
    Q_INVOKABLE void setLoginItem(bool on);

    bool updatesOn() const;
    bool checksAutomatically() const;
    void setChecksAutomatically(bool on);
    Q_INVOKABLE void checkNow();
    QString versionLine() const;

    QString supportLine() const;
    // The mail to support: the support address with the product and the version as its subject.
    static QUrl supportLink(const QString& version);
    // Opens it in the user's mail application, through the workspace; where none takes it or it
    // does not start, mailProblem says so with the address, until the next try.
    Q_INVOKABLE void emailSupport();
    QString mailProblem() const { return mailProblem_; }
    // Puts the support address on the clipboard.
    Q_INVOKABLE void copySupportAddress() const;

    Q_INVOKABLE void runSetup() const;

signals:
    void settingsChanged();
    void measuringChanged();
    void shortcutChanged();
    void orderChanged();
    void coloursChanged();
    void pageSearchChanged();
    void profilesChanged();
    void hiddenProfilesChanged();
    void diskAccessChanged();
    void loginChanged();
    void updatesChanged();
    void mailProblemChanged();

private:
    // The first reading of the system, a turn of the main queue after the settings came (a
    // measuring copy is told so only after them); then the tick.
    void begin();
    void schedule();
    void tick();
    QString version() const;
    Prefs* prefs() const;
    // The update controls the settings were handed; none without settings.
    const SettingsModel::Updates& updates() const;

    QPointer<SettingsModel> settings_;
    QList<QMetaObject::Connection> following_;
    bool measuring_ = false;
    bool begun_ = false;
    bool diskAccess_ = false;
    bool loginItem_ = false;
    QString loginProblem_;
    QString mailProblem_;
};
