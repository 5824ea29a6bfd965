#include "Interface/Controls/A11y.h"
#include "Interface/Controls/Render.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <QtMath>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// WCAG's relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor& colour) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast against the surface among the pixels of `area` that differ between the
// two pictures; 0 when none differs.
double changeContrast(const QImage& before, const QImage& after, const QRect& area, const QColor& surface) {
    double strongest = 0;
    const QRect inside = area.intersected(before.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                strongest = std::max(strongest, contrast(QColor(after.pixel(x, y)), surface));
        }
    }
    return strongest;
}

// The strongest contrast of any pixel of the area against the surface: how far a control's
// drawing stands out.
double strongest(const QImage& image, const QRect& area, const QColor& surface) {
    double most = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            most = std::max(most, contrast(QColor(image.pixel(x, y)), surface));
    }
    return most;
}

QRect areaOf(const QQuickItem* item, int around) {
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return box.toAlignedRect().adjusted(-around, -around, around, around);
}

const struct Look {
    const char* name;
    Appearance appearance;
} looks[] = {
    {"light", Appearance{}},
    {"dark", Appearance{.dark = true}},
    {"light, more contrast", Appearance{.highContrast = true}},
    {"dark, more contrast", Appearance{.dark = true, .highContrast = true}},
};

// Every surface a focusable control sits on: the settings and setup windows' page and cards, a
// raised block, the panel, and the rail drawn over the panel.
const char* surfaces[] = {"page", "card", "raised", "panel", "rail"};

// One of each focusable control on each surface, every one named "<control> on <surface>".
const char* controlsOnSurfaces = R"(Column {
    id: root
    readonly property var surfaces: ["page", "card", "raised", "panel", "rail"]
    function fill(surface) {
        return surface === "page" ? Theme.page : surface === "card" ? Theme.card
             : surface === "raised" ? Theme.raised : Theme.panelSolid;
    }
    Repeater {
        model: root.surfaces
        Rectangle {
            id: band
            required property string modelData
            width: 520
            height: 44
            color: root.fill(modelData)
            Rectangle {
                anchors.fill: parent
                visible: band.modelData === "rail"
                color: Theme.rail
            }
            Row {
                x: 12
                y: 12
                spacing: 16
                SettingSwitch { objectName: "switch off on " + band.modelData; label: "Off" }
                SettingSwitch { objectName: "switch on on " + band.modelData; label: "On"; checked: true }
                CheckButton { objectName: "box off on " + band.modelData; text: "Box" }
                CheckButton { objectName: "box on on " + band.modelData; text: "Box"; checked: true }
                SysButton { objectName: "button on " + band.modelData; text: "Add" }
                MenuButton { objectName: "menu on " + band.modelData; text: "Colours" }
            }
        }
    }
})";

const char* controls[] = {"switch off", "switch on", "box off", "box on", "button", "menu"};

// The colour of a band's surface in the picture: its left margin shows nothing else.
QColor surfaceColour(const QImage& image, const QQuickItem* root, int band) {
    const QPointF at = root->mapToScene(QPointF(4, band * 44 + 22));
    return QColor(image.pixel(at.toPoint()));
}

}

// With the keyboard on it, every focusable control draws a ring or edge that differs from its
// unfocused look and stands at 3:1 or more against the surface it sits on, in every appearance.
TEST(ControlLook, FocusShowsAtThreeToOneOnEverySurface) {
    for (const Look& look : looks) {
        Scene scene;
        scene.window.resize(520, 5 * 44);
        ASSERT_TRUE(scene.load(QString::fromUtf8(controlsOnSurfaces)));
        scene.window.requestActivate();
        const QImage unfocused = Render::grab(scene.window, look.appearance);
        ASSERT_FALSE(unfocused.isNull());
        for (int band = 0; band < 5; ++band) {
            const QString surface = QString::fromUtf8(surfaces[band]);
            const QColor fill = surfaceColour(unfocused, scene.root, band);
            for (const char* control : controls) {
                const QString name = QString::fromUtf8(control) + " on " + surface;
                QQuickItem* item = shown(scene.root, name);
                ASSERT_TRUE(item) << name.toStdString();
                item->forceActiveFocus(Qt::TabFocusReason);
                const QImage focused = Render::grab(scene.window, look.appearance);
                item->setFocus(false);
                EXPECT_GE(changeContrast(unfocused, focused, areaOf(item, 6), fill), 3.0)
                    << name.toStdString() << ", " << look.name;
            }
        }
    }
}

// A control that cannot be used is drawn dimmed, nearer its surface than the same control
// enabled, as the desktop draws its own; a switch for a facility this system lacks too.
TEST(ControlLook, DisabledControlsAreDrawnDimmed) {
    const struct {
        const char* control;
        const char* qml;
    } cases[] = {
        {"switch", "SettingSwitch { label: \"Spotlight\" }"},
        {"unavailable switch", "SettingSwitch { label: \"Spotlight\"; unavailable: !root.on }"},
        {"check box", "CheckButton { text: \"Spotlight\" }"},
        {"button", "SysButton { text: \"Check for Updates…\" }"},
        {"menu button", "MenuButton { text: \"Colours\" }"},
    };
    for (const Look& look : {looks[0], looks[1]}) {
        for (const auto& c : cases) {
            Scene scene;
            scene.window.resize(200, 60);
            ASSERT_TRUE(scene.load(QStringLiteral("Rectangle { id: root; property bool on: true; width: 200; "
                                                  "height: 60; color: Theme.card; Item { objectName: \"slot\"; "
                                                  "x: 20; y: 16; width: 160; height: 28; %1 } }")
                                       .arg(QString::fromUtf8(c.qml))));
            QQuickItem* slot = scene.find("slot");
            QQuickItem* control = slot->childItems().front();
            const QImage enabled = Render::grab(scene.window, look.appearance);
            const QColor card(enabled.pixel(2, 2));
            if (QString::fromUtf8(c.control).startsWith(u"unavailable"))
                scene.root->setProperty("on", false);
            else
                control->setEnabled(false);
            const QImage disabled = Render::grab(scene.window, look.appearance);
            const QRect area = areaOf(control, 2);
            EXPECT_NE(enabled.copy(area), disabled.copy(area)) << c.control << ", " << look.name;
            EXPECT_LT(strongest(disabled, area, card), strongest(enabled, area, card))
                << c.control << ", " << look.name;
        }
    }
}

// The entry the keyboard is on stands at 3:1 or more against the menu, its text readable on it;
// the chosen option is checked, drawn with its mark and said so; the menu is named after its
// button.
TEST(ControlLook, MenusHighlightClearlyAndMarkTheChosenOption) {
    for (const Look& look : looks) {
        Scene scene;
        scene.window.resize(300, 200);
        ASSERT_TRUE(scene.load(QStringLiteral(R"(Item {
            width: 300; height: 200
            OptionMenu {
                objectName: "colours"
                name: "Colours"
                options: [{value: "a", label: "Full"}, {value: "b", label: "Fewer"}, {value: "c", label: "None"}]
                value: "b"
            }
        })")));
        QQuickItem* button = scene.find("colours");
        QObject* menu = button->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        ASSERT_FALSE(Render::grab(scene.window, look.appearance).isNull());
        scene.window.requestActivate();
        ASSERT_TRUE(A11y::press(u"Colours", &scene.window));
        ASSERT_TRUE(menu->property("opened").toBool() || menu->property("visible").toBool());
        menu->setProperty("currentIndex", 0);
        const QImage image = Render::grab(scene.window, look.appearance);
        ASSERT_FALSE(image.isNull());

        QQuickItem* first = nullptr;
        QQuickItem* second = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, second), Q_ARG(int, 1));
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->property("highlighted").toBool()) << look.name;
        // The highlight's fill beside the text, and the menu's own fill beside the next entry's.
        const QColor highlight(
            image.pixel(first->mapToScene(QPointF(first->width() - 8, first->height() / 2)).toPoint()));
        const QColor menuFill(
            image.pixel(second->mapToScene(QPointF(second->width() - 8, second->height() / 2)).toPoint()));
        EXPECT_GE(contrast(highlight, menuFill), 3.0) << look.name;
        EXPECT_GE(strongest(image, areaOf(first, 0), highlight), 4.5) << "the text on the highlight, " << look.name;

        // The chosen one, and only it, is checked and carries the mark.
        EXPECT_FALSE(first->property("checked").toBool());
        EXPECT_TRUE(second->property("checked").toBool());
        const QQuickItem* mark = second->findChild<QQuickItem*>("mark");
        ASSERT_TRUE(mark);
        EXPECT_TRUE(mark->isVisible()) << look.name;
        EXPECT_FALSE(first->findChild<QQuickItem*>("mark")->isVisible());

        QStringList checked;
        QString menuName;
        for (const A11y::Item& item : A11y::items(&scene.window)) {
            if (item.role == u"AXMenuItem" && item.checked)
                checked << item.name;
            if (item.role == u"AXMenu")
                menuName = item.name;
        }
        EXPECT_EQ(checked, QStringList{"Fewer"}) << look.name;
        EXPECT_EQ(menuName, "Colours") << look.name;
        QMetaObject::invokeMethod(menu, "close");
    }
}
