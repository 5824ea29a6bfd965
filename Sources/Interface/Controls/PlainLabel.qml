import QtQuick
import Brevanto

// Every text the views show, and the only way they show one: always plain text, never markup, so
// a name like "<b>W</b>" shows (and reads out) as those characters. The text style is a pixel
// size, a weight and a line spacing, baseline to baseline, `lineSpacing`: every line takes
// `lineSpacing` (the font's own line height when `lineSpacing` is smaller), its glyphs centred in
// it.
Text {
    id: label

    property real size: 13
    property int weight: Font.Normal
    // 0: the font's own line height.
    property real lineSpacing: 0
    readonly property real natural: Theme.naturalLineHeight(size)
    readonly property real extra: Math.max(0, lineSpacing - natural)

    textFormat: Text.PlainText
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
    Accessible.name: text
}
