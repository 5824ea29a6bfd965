import QtQuick
import Brevanto

// The heading above a settings card: small, bold and muted, set in from the card's edge, with the
// card's gap below it.
PlainLabel {
    size: Theme.footnoteSize
    weight: Font.DemiBold
    lineSpacing: Theme.footnoteLine
    color: Theme.text2
    leftPadding: Theme.space2
    rightPadding: Theme.space2
    bottomPadding: -extra / 2 + Theme.space3
}
