#include "Shell/PanelPlacement.h"

#include <gtest/gtest.h>

namespace {

using PanelPlacement::Screen;

// Two screens side by side, the second 1000 high with a bar of 25 on top.
const QList<Screen> twoScreens = {
    {QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 860)},
    {QRect(1440, 0, 1600, 1025), QRect(1440, 25, 1600, 1000)},
};

}

TEST(PanelPlacement, OpensBelowTheButtonOrNearTheTopOfTheScreenUnderThePointer) {
    const QSize panel(640, 480);
    const struct {
        const char* name;
        std::optional<QRect> button;
        QPoint pointer;
        QList<Screen> screens;
        std::optional<QPoint> topLeft;
    } cases[] = {
        // Centred on the button, 6 below it, then moved into the button's screen.
        {"button in the middle", QRect(700, 0, 24, 22), {2000, 500}, twoScreens, QPoint(392, 28)},
        {"button at the left edge", QRect(100, 0, 24, 22), {2000, 500}, twoScreens, QPoint(0, 28)},
        {"button at the second screen's right edge", QRect(2900, 3, 30, 22), {0, 0}, twoScreens, QPoint(2400, 31)},
        {"button and no screen", QRect(100, 0, 24, 22), {0, 0}, {}, QPoint(-208, 28)},
        // Centred on the available area of the screen under the pointer, 22 % down from its top.
        {"pointer on the second screen", std::nullopt, {2000, 500}, twoScreens, QPoint(1920, 245)},
        {"pointer on the first screen", std::nullopt, {10, 890}, twoScreens, QPoint(400, 189)},
        {"pointer on no screen: the primary", std::nullopt, {-50, -50}, twoScreens, QPoint(400, 189)},
        {"no screen: where it is", std::nullopt, {0, 0}, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PanelPlacement::topLeft(c.button, c.pointer, c.screens, panel), c.topLeft) << c.name;
}

TEST(PanelPlacement, StaysInsideTheAvailableAreaForATrayIconInEachCorner) {
    // A 1600 × 1000 screen with a bar of 24 along the top and another along the bottom.
    const QList<Screen> screen = {{QRect(0, 0, 1600, 1000), QRect(0, 24, 1600, 952)}};
    const QSize panel(640, 480);
    const struct {
        const char* name;
        QRect button;
    } corners[] = {
        {"top right", QRect(1576, 0, 24, 24)},
        {"top left", QRect(0, 0, 24, 24)},
        {"bottom right", QRect(1576, 976, 24, 24)},
        {"bottom left", QRect(0, 976, 24, 24)},
    };
    for (const auto& c : corners) {
        const auto at = PanelPlacement::topLeft(c.button, {800, 500}, screen, panel);
        ASSERT_TRUE(at) << c.name;
        EXPECT_TRUE(screen.front().available.contains(QRect(*at, panel)))
            << c.name << ": " << at->x() << ", " << at->y();
    }
    // Larger than the screen: its top left stays on it.
    EXPECT_EQ(PanelPlacement::topLeft(QRect(1576, 0, 24, 24), {}, screen, QSize(2000, 1200)), QPoint(0, 24));
}
