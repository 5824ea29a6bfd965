#pragma once

#include "Interface/Settings/SettingsModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The Privacy tab's two switches over the preferences: keeping the panel out of screen sharing
// and the sites offered in the system's search. Both follow the preferences. Main thread only.
class PrivacyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SettingsModel* settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(bool hideFromSharing READ hideFromSharing WRITE setHideFromSharing NOTIFY hideFromSharingChanged)
    Q_PROPERTY(bool spotlight READ spotlight WRITE setSpotlight NOTIFY spotlightChanged)
public:
    explicit PrivacyModel(QObject* parent = nullptr);

    SettingsModel* settings() const { return settings_; }
    void setSettings(SettingsModel* settings);

    bool hideFromSharing() const;
    void setHideFromSharing(bool on);
    bool spotlight() const;
    void setSpotlight(bool on);

signals:
    void settingsChanged();
    void hideFromSharingChanged();
    void spotlightChanged();

private:
    QPointer<SettingsModel> settings_;
    QList<QMetaObject::Connection> following_;
};
