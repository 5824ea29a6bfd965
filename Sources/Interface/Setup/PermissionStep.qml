import QtQuick
import Brevanto

// One step of the permissions page inside its card: the numbered bubble, then the title and
// either the done line or the description with what asks for it (the children) under it.
Item {
    id: step

    property int n
    property bool done: false
    property bool active: false
    property string title
    property string doneText
    property string desc
    default property alias asking: asks.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(bubble.height, texts.implicitHeight)

    StepBubble {
        id: bubble
        n: step.n
        done: step.done
        active: step.active
    }
    Column {
        id: texts
        x: bubble.width + 12
        width: Math.max(0, step.width - x)

        PlainLabel {
            width: texts.width
            text: step.title
            size: Theme.subheadSize
            weight: Font.DemiBold
            lineSpacing: Theme.subheadLine
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
        }
        DoneLine {
            visible: step.done
            text: step.doneText
        }
        PlainLabel {
            visible: !step.done
            width: texts.width
            text: step.desc
            size: 13
            lineSpacing: 21.125
            color: Theme.text2
            topPadding: extra / 2 + Theme.space2
            wrapMode: Text.Wrap
        }
        Item {
            visible: !step.done
            width: texts.width
            height: 12 + asks.childrenRect.height

            Item {
                id: asks
                y: 12
                width: parent.width
                height: childrenRect.height
            }
        }
    }
}
