pragma ComponentBehavior: Bound

import QtQuick
import Brevanto

// The band at the top of the setup window: the profiles' colours sliding slowly left behind a row
// of their avatars, fading into the window below, with a button that pauses and resumes the
// slide. The slide is redrawn only while the band is on screen (its window shown, not minimised,
// not covered) and moving, at most once per display refresh and once per point it moves; it stands
// still at its start with Reduce Motion, which also hides the button. Blur does nothing on the
// software renderer, so the avatars' shadows are translucent solid circles.
Item {
    id: band

    // The profiles whose colours and avatars it shows, in this order.
    property var profiles: []
    // When the slide is measured from, and when it was paused (NaN while it moves); seconds.
    property real start: 0
    property real pausedAt: NaN
    // The moment the last frame showed.
    property real frameNow: 0
    readonly property bool paused: !isNaN(pausedAt)
    readonly property bool reduceMotion: AuroraClock.reduceMotion
    // Whether its window covers none of it from the user: set by the window, which knows.
    property bool covered: false
    readonly property bool onScreen: visible && !covered && Window.visibility !== Window.Hidden
                                     && Window.visibility !== Window.Minimized
    readonly property bool moving: onScreen && !paused && !reduceMotion
    readonly property real dx: AuroraClock.shift((paused ? pausedAt : frameNow) - start, reduceMotion)
    // The gradient's colours: the profiles' when there are two or more, else four fixed ones;
    // grey tones in the fewer-colours mode; the first once more at the end.
    readonly property var stops: {
        let colours = [];
        if (Theme.fewerColours) {
            colours = [Theme.raised, Theme.border];
        } else {
            for (let i = 0; i < profiles.length; ++i)
                colours.push(Theme.profileColour(profiles[i]));
            if (colours.length < 2)
                colours = [Qt.rgba(47 / 255, 125 / 255, 225 / 255, 1), Qt.rgba(224 / 255, 102 / 255, 47 / 255, 1),
                           Qt.rgba(47 / 255, 174 / 255, 107 / 255, 1), Qt.rgba(138 / 255, 87 / 255, 216 / 255, 1)];
        }
        colours.push(colours[0]);
        return colours;
    }

    // Draws the moment the clock says now.
    function tick() {
        frameNow = AuroraClock.now();
    }

    // Pauses, or resumes from exactly the picture it stopped at.
    function toggle() {
        const now = AuroraClock.now();
        if (!paused) {
            pausedAt = now;
            return;
        }
        start += now - pausedAt;
        pausedAt = NaN;
        frameNow = now;
    }

    implicitWidth: SetupGeometry.width
    implicitHeight: 124
    width: SetupGeometry.width
    height: 124
    clip: true
    onReduceMotionChanged: tick()
    Component.onCompleted: {
        start = AuroraClock.now();
        frameNow = start;
    }

    // The sliding gradient: twice the band's width, one even segment between each two stops.
    Item {
        objectName: "gradient"
        x: band.dx
        width: 2 * SetupGeometry.width
        height: 124
        opacity: 0.8

        Repeater {
            model: band.stops.length - 1

            Rectangle {
                id: segment

                required property int index
                readonly property real span: 2 * SetupGeometry.width / (band.stops.length - 1)

                // Edge to edge on whole points: an overlap would be drawn twice through the
                // group's opacity and show as a darker seam.
                x: Math.round(index * span)
                width: Math.round((index + 1) * span) - x
                height: 124
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop {
                        position: 0
                        color: band.stops[segment.index]
                    }
                    GradientStop {
                        position: 1
                        color: band.stops[segment.index + 1]
                    }
                }
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop {
                position: 0
                color: Qt.rgba(Theme.panelSolid.r, Theme.panelSolid.g, Theme.panelSolid.b, 0)
            }
            GradientStop {
                position: 1
                color: Theme.panelSolid
            }
        }
    }
    Row {
        objectName: "avatars"
        y: 28
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: -12

        Repeater {
            model: band.profiles

            Item {
                id: slot

                required property var modelData

                width: 56
                height: 56

                Rectangle {
                    y: 6
                    width: 56
                    height: 56
                    radius: 28
                    antialiasing: true
                    color: Qt.rgba(0, 0, 0, 0.15)
                }
                Avatar {
                    profile: slot.modelData
                    size: 56
                    font: 24
                }
                Rectangle {
                    x: -4
                    y: -4
                    width: 64
                    height: 64
                    radius: 32
                    antialiasing: true
                    color: "transparent"
                    border.width: 4
                    border.color: Theme.panelSolid
                }
            }
        }
    }
    Pressable {
        id: pause
        objectName: "pause"
        visible: !band.reduceMotion
        x: band.width - 12 - width
        y: 12
        width: 32
        height: 32
        tip: band.paused ? qsTr("Play colour animation") : qsTr("Pause colour animation")
        Accessible.role: Accessible.Button
        onClicked: band.toggle()

        Rectangle {
            y: 1
            width: 32
            height: 32
            radius: Theme.radiusXl
            antialiasing: true
            color: Qt.rgba(0, 0, 0, 0.12)
        }
        Rectangle {
            width: 32
            height: 32
            radius: Theme.radiusXl
            antialiasing: true
            color: Qt.rgba(Theme.card.r, Theme.card.g, Theme.card.b, 0.85)
            border.width: pause.activeFocus ? 2 : 0
            border.color: Theme.accent
        }
        Icon {
            anchors.centerIn: parent
            name: band.paused ? "play" : "pause"
            size: 16
            stroke: 1.7
            color: Theme.text
        }
        HandCursor {}
    }

    // Software drawing costs a core at every frame the display allows, so the band steps once per
    // frame interval the clock gives, not at every frame.
    Timer {
        objectName: "frames"
        interval: AuroraClock.frameInterval(band.Window.window)
        repeat: true
        running: band.moving
        onTriggered: band.tick()
    }
}
