pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// A switch over one stored setting: it shows `value` and hands a flip to `flipped` at once, then
// shows the stored value again (whatever the store made of the flip). With a `managedKey` an
// administrator can force it; the settings window asks `settings`, the setup window `setup`.
SettingSwitch {
    id: owner

    property bool value
    property SettingsModel settings
    property SetupModel setup
    property string managedKey

    // The user flipped the switch to `on`.
    signal flipped(bool on)

    checked: value
    onToggled: {
        flipped(checked);
        // A flip ends the binding; the stored value is what shows.
        checked = Qt.binding(() => owner.value);
    }

    // The marker only for a setting an administrator can force: the others add nothing beside
    // the switch.
    Loader {
        active: owner.managedKey !== ""
        sourceComponent: Managed {
            control: owner
            settings: owner.settings
            setup: owner.setup
            key: owner.managedKey
        }
    }
}
