import QtQuick
import Brevanto

// A paragraph whose runs differ in weight or colour ({text, bold, color} each), styled like
// PlainLabel. Every run's characters show as written: they are escaped before the runs become
// the one markup a Text reads.
Text {
    id: label

    property var runs: []
    property real size: 13
    property int weight: Font.Normal
    // 0: the font's own line height.
    property real lineSpacing: 0
    readonly property real natural: Theme.naturalLineHeight(size)
    readonly property real extra: Math.max(0, lineSpacing - natural)

    text: Texts.styled(runs)
    textFormat: Text.StyledText
    color: Theme.text
    font.family: Theme.family
    font.pixelSize: size
    font.weight: weight
    // Every line, also of a wrapped paragraph, takes the style's line height. Qt sets each line's
    // glyphs at the top of its height: half the difference above the first line, and the same
    // taken back below the last, centre a single line as before.
    lineHeightMode: Text.FixedHeight
    lineHeight: natural + extra
    topPadding: extra / 2
    bottomPadding: -extra / 2

    Accessible.role: Accessible.StaticText
    Accessible.name: runs.map(run => run.text).join("")
}
