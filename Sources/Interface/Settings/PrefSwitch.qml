import QtQuick
import Brevanto

// A switch of the Links and Extension tabs: it shows the model's switch named `pref` and writes
// a flip through the model at once; with a `managedKey` an administrator can force it.
MockSwitch {
    id: control

    property LinksModel links
    property string pref
    property string managedKey
    readonly property bool stored: links !== null && links.switches[pref] === true

    checked: stored
    onToggled: {
        links.setSwitch(pref, checked);
        // A flip ends the binding; the stored value is what shows.
        checked = Qt.binding(() => control.stored);
    }

    Managed {
        control: control
        settings: control.links ? control.links.settings : null
        key: control.managedKey
    }
}
