/*
 * Loads small QML snippets into a scene and checks the interface's building blocks in two ways: by
 * the pixels of a grabbed image, and by the properties of items found through their objectName.
 * Profiles are set from C++ after loading, so the items' bindings have to react to the change.
 * Many expected colours come from the shared palette, resolved for an appearance, while others are
 * written out as literals. ScopedMode switches the shared colour mode for one block, and checks
 * that follow such a block rely on the earlier mode being back.
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Controls/Fonts.h"
#include "Interface/Controls/Render.h"
#include "Support/QmlScene.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

const Appearance light{};
const Appearance dark{true, false, false};

// Within two steps of 255 on every channel (antialiased edges and 16-bit colours round).
::testing::AssertionResult near(const QColor& actual, const QColor& expected) {
    // The worst channel decides, not the sum: (10, 20, 30) against (12, 20, 27) is off by 3 and
    // fails. Alpha is not compared.
    const int off = std::max({std::abs(actual.red() - expected.red()), std::abs(actual.green() - expected.green()),
                              std::abs(actual.blue() - expected.blue())});
    if (off <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " is not " << expected.name().toStdString();
}

// A misspelt property name gives an invalid QColor rather than an error, so it shows up only as a
// failed comparison.
QColor colourProperty(QObject* object, const char* name) {
    return object->property(name).value<QColor>();
}

}

TEST(Blocks, AnAvatarIsACircleUnlessGivenARadius) {
    Scene scene;
    scene.load(R"(Item {
        Avatar { objectName: "round"; x: 10; y: 10; size: 40 }
        Avatar { objectName: "square"; x: 60; y: 10; size: 40; radius: 10 }
        Avatar { objectName: "open"; x: 130; y: 10; size: 40; openDot: true }
    })");
    const ProfileValue work = profileNamed("work", 0x2F7DE1);
    for (const char* name : {"round", "square", "open"})
        scene.find(name)->setProperty("profile", QVariant::fromValue(work));

    // The pixel positions below are item coordinates, so they hold only while the grab has one
    // pixel per unit.
    const QImage image = Render::grab(scene.window, light).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(image.isNull());
    const QColor fill = profileColour(*work.profile(), ColourMode::full, light);
    // The point (3, 3) is 17 from the centre both ways, about 24 in a straight line, and so
    // outside a circle of radius 20. The next point is 17 straight above the centre and so inside.
    EXPECT_EQ(QColor(image.pixel(10 + 3, 10 + 3)), Scene::behind) << "a circle leaves its corner clear";
    EXPECT_TRUE(near(QColor(image.pixel(10 + 20, 10 + 3)), fill));
    // With radius 10 the corner's arc is centred on (10, 10), and (3, 3) is about 9.9 from it,
    // just inside.
    EXPECT_TRUE(near(QColor(image.pixel(60 + 3, 10 + 3)), fill)) << "a rounded square fills it";
    EXPECT_EQ(scene.find("round")->size(), QSizeF(40, 40));

    // The open dot overhangs the top trailing corner on a ring in the panel's colour; without it
    // nothing is drawn there, not even an empty ring.
    // The ring is 20 across, its centre 6 left of the avatar's right edge and 6 below its top.
    const QColor ring = Colours::panelSolid.resolved(light);
    // The ring's centre is at (40 - 6, 6) = (34, 6) with radius 10, so a point 3 above the avatar
    // is 9 from the centre: on the ring and clear of the avatar itself. The next check takes the
    // centre, where the dot is.
    EXPECT_TRUE(near(QColor(image.pixel(130 + 34, 10 - 3)), ring));
    EXPECT_TRUE(near(QColor(image.pixel(130 + 34, 10 + 6)), Colours::palette(ColourMode::full).ok.resolved(light)));
    // The same spot on the avatar without openDot.
    EXPECT_EQ(QColor(image.pixel(10 + 34, 10 - 3)), Scene::behind);
}

TEST(Blocks, AnAvatarsFillAndInitialFollowTheModeAndGrey) {
    Scene scene;
    scene.load(R"(Item {
        Avatar { objectName: "plain"; size: 40 }
        Avatar { objectName: "grey"; x: 50; size: 40; grey: true }
    })");
    scene.find("plain")->setProperty("profile", QVariant::fromValue(profileNamed("école", 0xFFFF00)));
    scene.find("grey")->setProperty("profile", QVariant::fromValue(profileNamed("work")));
    QQuickItem* fill = scene.find("plain")->findChild<QQuickItem*>("fill");
    QQuickItem* initial = scene.find("plain")->findChild<QQuickItem*>("initial");
    QQuickItem* greyFill = scene.find("grey")->findChild<QQuickItem*>("fill");
    ASSERT_TRUE(fill && initial && greyFill);

    // Upper-casing has to work beyond ASCII: "école" gives "É".
    EXPECT_EQ(initial->property("text").toString(), "É");
    // Yellow is darkened until white text reads on it.
    EXPECT_EQ(colourProperty(initial, "color"), QColor(Qt::white));
    const QColor muted = Colours::muted.resolved(light);
    // The grey flag replaces the profile's colour with the muted one at 45% opacity.
    EXPECT_EQ(colourProperty(greyFill, "color"), QColor::fromRgbF(muted.redF(), muted.greenF(), muted.blueF(), 0.45f));
    {
        // The items are not reloaded, so their colour bindings must follow the mode both into this
        // block and, as the check after it shows, out again.
        ScopedMode fewer(ColourMode::fewer);
        EXPECT_EQ(colourProperty(fill, "color"), greyAvatar.resolved(Theme::appearance()));
        EXPECT_EQ(colourProperty(initial, "color"), Colours::text.resolved(Theme::appearance()));
        // QColor keeps alpha as a 16-bit integer, so 0.45 comes back only nearly equal.
        EXPECT_NEAR(colourProperty(greyFill, "color").alphaF(), 0.45, 0.001) << "grey in every mode";
    }
    EXPECT_NE(colourProperty(fill, "color"), greyAvatar.resolved(Theme::appearance()));
}

TEST(Blocks, OutsideNamesShowAndReadAsTheirCharacters) {
    Scene scene;
    scene.load(R"(Column { ProfileChip { objectName: "chip" } Avatar { objectName: "avatar"; size: 24 } })");
    const QString name = QStringLiteral("<b>W</b><img src=x>");
    scene.find("chip")->setProperty("profile", QVariant::fromValue(profileNamed(name)));
    scene.find("avatar")->setProperty("profile", QVariant::fromValue(profileNamed(name)));
    ASSERT_FALSE(Render::grab(scene.window, light).isNull());

    QQuickItem* label = scene.find("chip")->findChild<QQuickItem*>("name");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), name);
    const QFontMetricsF metrics(label->property("font").value<QFont>());
    // Read as markup, the tags would vanish and leave little more than a bold W, far narrower than
    // the advance of the whole string.
    EXPECT_NEAR(label->implicitWidth(), metrics.horizontalAdvance(name), 1) << "every character is drawn";

    QStringList read;
    // Items without a name are left out, so the list holds just what has words to be read. The
    // full comparison below therefore also fails on an extra entry, such as an avatar's initial.
    for (const A11y::Item& item : A11y::items(&scene.window))
        if (!item.name.isEmpty())
            read.append(item.role + u' ' + item.name);
    // The avatar's initial is not read out.
    EXPECT_EQ(read, QStringList({"AXStaticText " + name}));
}

TEST(Blocks, ABadgeShowsItsStatusInItsTone) {
    Scene scene;
    scene.load(R"(Badge { objectName: "badge" })");
    QQuickItem* badge = scene.root;
    QQuickItem* word = scene.find("word");
    QQuickItem* icon = scene.find("icon");
    const Appearance now = Theme::appearance();
    // Each row gives a status, a mode and what the badge must then show. The status is matched by
    // exact case: "signed in" gets the check icon and a colour that changes with the mode, while
    // "Signed in" gets the accent colour and no icon. An empty status is shown as "no visits".
    const struct {
        const char* status;
        ColourMode mode;
        const char* icon;
        QColor colour;
        const char* text;
    } cases[] = {
        {"signed in", ColourMode::full, "check", QColor("#1D7A3E"), "signed in"},
        {"signed in", ColourMode::colourBlind, "check", QColor("#0068B0"), "signed in"},
        {"signed in", ColourMode::fewer, "check", Colours::text.resolved(now), "signed in"},
        {"Signed in", ColourMode::full, "", Colours::accent.resolved(now), "Signed in"},
        {"didn't open", ColourMode::full, "warn", QColor("#A4560A"), "didn't open"},
        {"", ColourMode::full, "", Colours::text2.resolved(now), "no visits"},
    };
    for (const auto& c : cases) {
        ScopedMode mode(c.mode);
        badge->setProperty("status", QString::fromUtf8(c.status));
        EXPECT_EQ(word->property("text").toString(), c.text) << c.status;
        EXPECT_EQ(colourProperty(word, "color"), c.colour) << c.status;
        // An empty expected name means that the icon must be hidden; the test looks at the
        // string's first character.
        EXPECT_EQ(icon->isVisible(), *c.icon != 0) << c.status;
        EXPECT_EQ(icon->property("name").toString(), c.icon) << c.status;
    }
    // The loop's last ScopedMode has ended, so the background is read under the mode the test
    // began with.
    badge->setProperty("status", QString());
    EXPECT_EQ(colourProperty(badge, "color"), Colours::raised.resolved(now));
}

TEST(Blocks, AnIconDrawsItsStrokeInItsColour) {
    Scene scene;
    scene.load(R"(Row {
        Icon { name: "minus"; size: 24; stroke: 4; color: "#00FF00" }
        Icon { name: "Minus"; size: 24; stroke: 4; color: "#00FF00" }
    })");
    const QImage image = Render::grab(scene.window, light);
    ASSERT_FALSE(image.isNull());
    // A stroke 4 thick centred in a 24 high icon covers y 10 to 14. The middle is therefore the
    // exact colour, with no antialiasing to allow for, and y 4 is clear.
    EXPECT_EQ(QColor(image.pixel(12, 12)), QColor("#00FF00"));
    EXPECT_EQ(QColor(image.pixel(12, 4)), Scene::behind);
    // Icon names are matched by case, so "Minus" is unknown. The row places the second icon at x
    // 24, which makes 24 + 12 its middle.
    EXPECT_EQ(QColor(image.pixel(24 + 12, 12)), Scene::behind) << "an unknown name draws nothing";
}

TEST(Blocks, AKeycapIsAtLeastTwentySquare) {
    Scene scene;
    scene.load(R"(Row { Keycap { objectName: "key"; text: "K" } Keycap { objectName: "space"; text: "Space" } })");
    // One letter fits within the minimum, so the cap stays square; a longer word widens it and
    // leaves the height at 20.
    EXPECT_EQ(scene.find("key")->size(), QSizeF(20, 20));
    EXPECT_GT(scene.find("space")->width(), 20);
    EXPECT_EQ(scene.find("space")->height(), 20);
}

// Every line of a label takes the style's line height, also in a wrapped paragraph; a single
// line's glyphs stand in its middle: Qt sets them at the top of each line, so half the difference
// is padded above and taken back below.
TEST(Blocks, EachLineOfALabelTakesItsLineHeight) {
    Scene scene;
    scene.load(R"(Column {
        PlainLabel { objectName: "tall"; text: "Work"; size: 12; weight: Font.Medium; lineSpacing: 18 }
        PlainLabel { objectName: "short"; text: "Work"; size: 12; lineSpacing: 4 }
        PlainLabel { objectName: "two"; text: "Work\nHome"; size: 12; lineSpacing: 18 }
    })");
    QQuickItem* tall = scene.find("tall");
    QQuickItem* shortLine = scene.find("short");
    const double natural = tall->property("natural").toDouble();
    // The font's own line height must lie between 10 and 18, or the label with a spacing of 18
    // would have nothing to pad and the one with 4 would not be below the minimum.
    ASSERT_GT(natural, 10);
    ASSERT_LT(natural, 18);
    EXPECT_NEAR(tall->height(), 18, 0.5);
    // With a natural height of 15, for example, the paddings are 1.5 and -1.5. They cancel out, so
    // the glyphs move down while the label stays 18 high.
    EXPECT_NEAR(tall->property("topPadding").toDouble(), (18 - natural) / 2, 0.01);
    EXPECT_NEAR(tall->property("bottomPadding").toDouble(), -(18 - natural) / 2, 0.01);
    EXPECT_NEAR(scene.find("two")->height(), 36, 0.5) << "two lines of 18";
    EXPECT_NEAR(shortLine->height(), natural, 0.5) << "never less than the font's own";
    EXPECT_EQ(shortLine->property("topPadding").toDouble(), 0);
    EXPECT_EQ(tall->property("font").value<QFont>().family(), Fonts::family());
    // Pins the family by name, as the check above would pass for whatever family both sides agree
    // on.
    EXPECT_EQ(Fonts::family(), "Inter");
}

TEST(Blocks, AProfileTintGivesWayToTheViewsOwnColourOnlyUnderFewerColours) {
    const ProfileValue work = profileNamed("work", 0xE13F2F);
    const QColor stands("#123456");
    const Theme theme;
    for (const ColourMode mode : {ColourMode::full, ColourMode::colourBlind, ColourMode::fewer}) {
        ScopedMode scoped(mode);
        const bool fewer = mode == ColourMode::fewer;
        // Taken inside the loop, because the profile's own colour may differ from mode to mode.
        const QColor own = theme.profileColour(work);
        // Under fewer colours both calls hand back the colour they were given, so a view passes
        // its own fill to one and its own text colour to the other. In the other modes that
        // argument is ignored, and the text colour is worked out from the profile's fill.
        EXPECT_EQ(theme.profileTint(work, stands), fewer ? stands : own) << rawValue(mode).toStdString();
        EXPECT_EQ(theme.onProfileColour(work, stands), fewer ? stands : onProfileColour(own))
            << rawValue(mode).toStdString();
    }
}

TEST(Blocks, TheThemesColoursFollowTheAppearance) {
    Scene scene;
    scene.load(R"(Rectangle { width: 20; height: 20; color: Theme.page })");
    // Both grabs use the same loaded scene, so Theme.page has to be evaluated anew for each forced
    // appearance. The forcing is shared state and must end with the grab, or later tests would
    // resolve their colours for the wrong appearance.
    const QImage lit = Render::grab(scene.window, light);
    const QImage darkened = Render::grab(scene.window, dark);
    EXPECT_EQ(QColor(lit.pixel(5, 5)), QColor("#F3F1EC"));
    EXPECT_EQ(QColor(darkened.pixel(5, 5)), QColor("#16161A"));
    EXPECT_EQ(Theme::forcedAppearance(), std::nullopt) << "the grab leaves nothing forced";
}
