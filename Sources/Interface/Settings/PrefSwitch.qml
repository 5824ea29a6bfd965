import QtQuick
import Brevanto

// A switch over one stored setting: it shows `value` and hands a flip to `flipped` at once, then
// shows the stored value again (whatever the store made of the flip). With a `managedKey` an
// administrator can force it; the settings window asks `settings`, the setup window `setup`.
SettingSwitch {
    id: control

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
        checked = Qt.binding(() => control.value);
    }

    Managed {
        control: control
        settings: control.settings
        setup: control.setup
        key: control.managedKey
    }
}
