// Whether anyone can see the screen: the session's screen saver on a bus of the test's own, and a
// display without power management.

#include "Platform/ScreenState.h"
#include "Support/FakePortal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// Either name a desktop may use answers; the first that answers is taken, active or not.
TEST(ScreenState, TheSessionsScreenSaverSaysWhetherItIsActive) {
    struct Case {
        const char* service;
        bool active;
    };
    for (const Case& each : {Case{"org.freedesktop.ScreenSaver", true}, Case{"org.freedesktop.ScreenSaver", false},
                             Case{"org.gnome.ScreenSaver", true}, Case{"org.gnome.ScreenSaver", false}}) {
        SCOPED_TRACE(each.service);
        QTemporaryDir folder;
        PrivateBus bus(folder.path());
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        FakeScreenSaver saver(bus.address(), QString::fromLatin1(each.service), each.active);
        ASSERT_TRUE(saver.serving());
        EXPECT_EQ(ScreenState::screenSaverActive(bus.address()), std::optional<bool>(each.active));
    }
}

// With no screen saver on the bus, no bus, or no display to ask, nothing can tell: the screen
// counts as on.
TEST(ScreenState, NothingToAskTellsNothing) {
    QTemporaryDir folder;
    PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    EXPECT_EQ(ScreenState::screenSaverActive(bus.address()), std::nullopt);
    EXPECT_EQ(ScreenState::screenSaverActive({}), std::nullopt);
    EXPECT_EQ(ScreenState::screenSaverActive(QStringLiteral("unix:path=") + folder.path() + "/no-bus"), std::nullopt);
    EXPECT_EQ(ScreenState::displayAsleep(QStringLiteral(":9999")), std::nullopt);
}
