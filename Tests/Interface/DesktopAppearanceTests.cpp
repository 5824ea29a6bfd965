// The desktop's own light or dark style and display settings reach the colour set: from a portal
// on a bus of the test's own, else from GNOME's settings in the test's folder, and live.

#include "Interface/Controls/Theme.h"
#include "Platform/DisplayOptions.h"
#include "Support/FakePortal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The two GNOME schemas with the keys read, as GNOME declares them.
const char* gnomeSchemas = R"(<schemalist>
  <enum id="org.gnome.desktop.GDesktopColorScheme">
    <value nick="default" value="0"/>
    <value nick="prefer-dark" value="1"/>
    <value nick="prefer-light" value="2"/>
  </enum>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="color-scheme" enum="org.gnome.desktop.GDesktopColorScheme"><default>'default'</default></key>
    <key name="enable-animations" type="b"><default>true</default></key>
  </schema>
  <schema id="org.gnome.desktop.a11y.interface" path="/org/gnome/desktop/a11y/interface/">
    <key name="high-contrast" type="b"><default>false</default></key>
  </schema>
</schemalist>
)";

bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 5000);
}

class DesktopAppearance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        Theme::force(std::nullopt);
        DisplayOptions::setForTesting();
    }
    void TearDown() override { DisplayOptions::stopFollowingForTesting(); }

    // GNOME's schemas compiled into the folder; their folder.
    QString schemas() {
        const QString where = folder.path() + "/schemas";
        QDir().mkpath(where);
        QFile file(where + "/org.gnome.desktop.test.gschema.xml");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(gnomeSchemas);
        file.close();
        EXPECT_EQ(QProcess::execute("glib-compile-schemas", {where}), 0);
        return where;
    }
    // GNOME's values as a keyfile of the test's.
    QString keyfile(const QByteArray& text) {
        const QString path = folder.path() + "/keyfile";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    QTemporaryDir folder;
    Theme theme;
};

const QByteArray gnomeDark = "[org/gnome/desktop/interface]\ncolor-scheme='prefer-dark'\nenable-animations=false\n\n"
                             "[org/gnome/desktop/a11y/interface]\nhigh-contrast=true\n";

}

TEST_F(DesktopAppearance, ThePortalsStyleAndContrastFollowTheirChanges) {
    PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakePortal portal(bus.address(), {{"color-scheme", 1}, {"contrast", 0}});
    ASSERT_TRUE(portal.serving());

    QSignalSpy changed(&theme, &Theme::changed);
    DisplayOptions::followDesktopForTesting(bus.address(), {}, {});
    // Prefers dark: the panel's colours are the dark ones.
    EXPECT_EQ(DisplayOptions::current().dark, true);
    EXPECT_TRUE(Theme::appearance().dark);
    EXPECT_EQ(theme.page(), QColor("#16161A"));
    EXPECT_FALSE(Theme::appearance().highContrast);
    EXPECT_GE(changed.count(), 1);

    // The change signal turns it back.
    changed.clear();
    portal.set("color-scheme", 2);
    ASSERT_TRUE(waitFor([] { return DisplayOptions::current().dark == std::optional(false); }));
    EXPECT_FALSE(Theme::appearance().dark);
    EXPECT_EQ(theme.page(), QColor("#F3F1EC"));
    EXPECT_GE(changed.count(), 1) << "the views are told";

    // More contrast: the high-contrast pairs.
    portal.set("contrast", 1);
    ASSERT_TRUE(waitFor([] { return DisplayOptions::current().increaseContrast; }));
    EXPECT_TRUE(Theme::appearance().highContrast);
    EXPECT_EQ(theme.text(), QColor("#000000"));

    // No preference: the palette's, which is light here; the other settings stay.
    portal.set("color-scheme", 0);
    ASSERT_TRUE(waitFor([] { return !DisplayOptions::current().dark.has_value(); }));
    EXPECT_FALSE(Theme::appearance().dark);
    EXPECT_TRUE(DisplayOptions::current().increaseContrast);
}

TEST_F(DesktopAppearance, WithoutAPortalGnomesSettingsAreRead) {
    PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    const QString schemaFolder = schemas();

    // A bus without a portal: GNOME's style, contrast and animations.
    DisplayOptions::followDesktopForTesting(bus.address(), schemaFolder, keyfile(gnomeDark));
    DisplayOptions::Settings read = DisplayOptions::current();
    EXPECT_EQ(read.dark, true);
    EXPECT_TRUE(read.increaseContrast);
    EXPECT_TRUE(read.reduceMotion);
    EXPECT_TRUE(Theme::appearance().dark);
    EXPECT_TRUE(Theme::appearance().highContrast);

    // Changed on the desktop: followed live.
    keyfile("[org/gnome/desktop/interface]\ncolor-scheme='prefer-light'\n");
    ASSERT_TRUE(waitFor([] { return DisplayOptions::current().dark == std::optional(false); }));
    read = DisplayOptions::current();
    EXPECT_FALSE(read.increaseContrast);
    EXPECT_FALSE(read.reduceMotion);

    // Nothing set at all: no preference and all off, as without any desktop.
    DisplayOptions::followDesktopForTesting({}, schemaFolder, keyfile(""));
    EXPECT_EQ(DisplayOptions::current(), DisplayOptions::Settings{});
    DisplayOptions::followDesktopForTesting({}, {}, {});
    EXPECT_EQ(DisplayOptions::current(), DisplayOptions::Settings{});
}

TEST_F(DesktopAppearance, ThePortalComesBeforeGnomeForWhatItGives) {
    PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    // The portal prefers light and says nothing of contrast; GNOME prefers dark, with more
    // contrast and no animations.
    FakePortal portal(bus.address(), {{"color-scheme", 2}});
    ASSERT_TRUE(portal.serving());
    DisplayOptions::followDesktopForTesting(bus.address(), schemas(), keyfile(gnomeDark));
    const DisplayOptions::Settings read = DisplayOptions::current();
    EXPECT_EQ(read.dark, false);
    EXPECT_TRUE(read.increaseContrast);
    EXPECT_TRUE(read.reduceMotion);
}

TEST_F(DesktopAppearance, ATestsSettingsStandInFrontOfTheDesktop) {
    PrivateBus bus(folder.path());
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakePortal portal(bus.address(), {{"color-scheme", 1}});
    DisplayOptions::followDesktopForTesting(bus.address(), {}, {});
    DisplayOptions::Settings light;
    light.dark = false;
    DisplayOptions::setForTesting(light);
    EXPECT_FALSE(Theme::appearance().dark);
    DisplayOptions::setForTesting();
    EXPECT_TRUE(Theme::appearance().dark);
}
