/*
 * Checks how AppIcon::file finds the icon file of an application, given either a bundle folder or
 * a desktop entry. Each test builds its files in a temporary home and expects the full path of an
 * existing icon, or nothing.
 */
#include "Platform/AppIcon.h"
#include "Support/Bundles.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <gtest/gtest.h>

namespace {

TEST(AppIcon, BundlesNameTheirIconInsideTheirResources) {
    const TestHome home;
    const QString folder = home.path() + "/Applications";
    const auto bundle = [&](const QString& name, const QVariantMap& more) {
        return writeBundle(folder, name, "com.example." + name.toLower(), {"https"}, "1.0", more);
    };
    // The name has no extension here, and app.png is still found. The next bundle gives the
    // extension itself.
    const QString plain = bundle("Plain", {{"CFBundleIconFile", "app"}});
    home.write("Applications/Plain.app/Contents/Resources/app.png", "png");
    const QString named = bundle("Named", {{"CFBundleIconFile", "Named.icns"}});
    home.write("Applications/Named.app/Contents/Resources/Named.icns", "icns");
    const QString outside = bundle("Outside", {{"CFBundleIconFile", "../../../secret.png"}});
    home.write("secret.png", "png");
    // The bundle names an icon for which no file is written, so a name alone is not enough for a
    // result.
    const QString missing = bundle("Missing", {{"CFBundleIconFile", "gone"}});
    const QString none = bundle("None", {});

    EXPECT_EQ(AppIcon::file(plain), plain + "/Contents/Resources/app.png");
    EXPECT_EQ(AppIcon::file(named), named + "/Contents/Resources/Named.icns");
    EXPECT_EQ(AppIcon::file(outside), std::nullopt);
    EXPECT_EQ(AppIcon::file(missing), std::nullopt);
    EXPECT_EQ(AppIcon::file(none), std::nullopt);
    EXPECT_EQ(AppIcon::file(""), std::nullopt);
}

TEST(AppIcon, DesktopEntriesNameTheirIconByPathOrInTheTheme) {
    const TestHome home;
    // Both variables point into the temporary home, so icons installed on the machine cannot
    // affect the outcome.
    const ScopedVariable dataHome("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    const ScopedVariable dataDirs("XDG_DATA_DIRS", (home.path() + "/system").toUtf8());
    // The same name exists at 256x256 and at 48x48, so the cases can tell which size is preferred.
    const QString large = home.write("system/icons/hicolor/256x256/apps/brevanto-test-web.png", "big");
    home.write("system/icons/hicolor/48x48/apps/brevanto-test-web.png", "small");
    const QString mine = home.write("data/icons/hicolor/48x48/apps/brevanto-test-mine.png", "mine");
    const QString absolute = home.write("pictures/web.png", "png");

    // A translated key such as Icon[de] is passed over even when it comes first, and spaces around
    // the equals sign are accepted. A relative path is neither absolute nor a name in the theme,
    // so it gives nothing.
    const struct {
        const char* lines;
        std::optional<QString> icon;
    } cases[] = {
        {"Icon=brevanto-test-web\n", large},   // the largest size first
        {"Icon=brevanto-test-mine\n", mine},   // the user's data folder too
        {"Icon[de]=brevanto-test-mine\nIcon = brevanto-test-web\n", large},
        {"", std::nullopt},
        {"Icon=brevanto-test-none\n", std::nullopt},
        {"Icon=../pictures/web\n", std::nullopt},
        {"Icon=HOME/pictures/web.png\n", absolute},
        {"Icon=HOME/pictures/gone.png\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The temporary path is known only at run time, so the table writes HOME in its place.
        const QString lines = QString::fromUtf8(c.lines).replace("HOME", home.path());
        // The [Other] group has an Icon line as well. If that one replaced the entry's own, even
        // the first case would find nothing.
        const QString entry =
            home.write("entries/web.desktop",
                       "[Desktop Entry]\nType=Application\nName=Web\n" + lines.toUtf8() + "[Other]\nIcon=elsewhere\n");
        EXPECT_EQ(AppIcon::file(entry), c.icon) << c.lines;
    }
}

}
