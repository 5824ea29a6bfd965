import QtQuick
import Brevanto

// The Extension tab: the Links tab's pane drawing its extension part.
LinksPane {
    part: "extensionPart"
}
