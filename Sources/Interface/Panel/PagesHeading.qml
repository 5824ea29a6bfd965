import QtQuick
import Brevanto

// The heading above the first visited page of the results, with how many more pages matched;
// one heading to assistive applications. 8 above unless the pages start the list.
Item {
    id: heading

    // The page rows start the list.
    property bool first: false
    // Pages that matched beyond those listed.
    property int more: 0
    readonly property string moreText: more > 0 ? Texts.fill(qsTr("· %1 more, add a word to narrow them"), [String(more)]) : ""

    implicitWidth: row.implicitWidth + 8
    implicitHeight: row.implicitHeight + (first ? 0 : 8)
    Accessible.role: Accessible.Heading
    Accessible.name: moreText !== "" ? title.text + " " + moreText : title.text

    Row {
        id: row
        x: 4
        y: heading.first ? 0 : 8
        width: heading.width - 8
        spacing: Theme.space3

        PlainLabel {
            id: title
            objectName: "title"
            text: qsTr("Pages you visited")
            size: Theme.footnoteSize
            weight: Font.DemiBold
            lineSpacing: Theme.footnoteLine
            color: Theme.text2
            Accessible.ignored: true
        }
        PlainLabel {
            objectName: "more"
            visible: heading.moreText !== ""
            text: heading.moreText
            size: Theme.footnoteSize
            lineSpacing: Theme.footnoteLine
            color: Theme.text2
            Accessible.ignored: true
        }
    }
}
