import QtQuick
import Brevanto

// Stands for a setup page's content until the page exists.
Item {
    property SetupModel setup
}
