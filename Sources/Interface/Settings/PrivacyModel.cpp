/*
 * Passes two on/off preferences through to the view without keeping copies: reads and writes go to
 * the held settings' preferences, whose change signals are relayed. Without settings both read
 * false and writes are dropped.
 */
#include "Interface/Settings/PrivacyModel.h"

#include "Store/Prefs.h"

PrivacyModel::PrivacyModel(QObject* parent) : QObject(parent) {
}

void PrivacyModel::setSettings(SettingsModel* settings) {
    if (!replaceSettings(settings_, following_, settings))
        return;
    if (settings) {
        Prefs& prefs = settings->prefs();
        following_ << connect(&prefs, &Prefs::hideFromSharingChanged, this, &PrivacyModel::hideFromSharingChanged)
                   << connect(&prefs, &Prefs::spotlightChanged, this, &PrivacyModel::spotlightChanged);
    }
    // The new settings may hold other values without any preference having changed, so bindings
    // are told to read again.
    emit settingsChanged();
    emit hideFromSharingChanged();
    emit spotlightChanged();
}

bool PrivacyModel::hideFromSharing() const {
    return settings_ && settings_->prefs().hideFromSharing();
}

void PrivacyModel::setHideFromSharing(bool on) {
    if (settings_)
        settings_->prefs().setHideFromSharing(on);
}

bool PrivacyModel::spotlight() const {
    return settings_ && settings_->prefs().spotlight();
}

void PrivacyModel::setSpotlight(bool on) {
    if (settings_)
        settings_->prefs().setSpotlight(on);
}
