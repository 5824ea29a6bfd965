#include "BrowserData/Profile.h"
#include "Interface/Controls/Colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const Appearance light{};
const Appearance dark{true, false, false};

QString hex(const QColor& colour) {
    return colour.name(QColor::HexRgb).toUpper();
}

// Within one step of 255 on every channel.
::testing::AssertionResult near(const QColor& actual, const char* expected) {
    const QColor wanted = QColor::fromString(QLatin1String(expected));
    const int off = std::max({std::abs(actual.red() - wanted.red()), std::abs(actual.green() - wanted.green()),
                              std::abs(actual.blue() - wanted.blue())});
    if (off <= 1)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << hex(actual).toStdString() << " is not " << expected;
}

QColor rgb(QRgb value) {
    return QColor(QRgb(0xFF000000u | value));
}

}

TEST(Colours, ProfilesWithoutAColourTakeOneOfSevenByTheirKey) {
    const struct {
        const char* key;
        const char* colour;
    } cases[] = {
        {"", "#8E6C4A"},   // djb2 5381, index 5
        {"abc", "#B04FB8"},
        {"com.google.Chrome|Default", "#2F7DE1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(profileColour(std::nullopt, QString::fromUtf8(c.key), ColourMode::full, light)), c.colour)
            << c.key;
        // The light blue some browsers give every profile counts as no colour at all.
        EXPECT_EQ(profileColour(0xA8C7FA, QString::fromUtf8(c.key), ColourMode::full, light),
                  profileColour(std::nullopt, QString::fromUtf8(c.key), ColourMode::full, light))
            << c.key;
    }
    // Only the low 24 bits are the colour.
    EXPECT_EQ(profileColour(0x7F000000A8C7FALL, u"abc", ColourMode::full, light), rgb(0xB04FB8));
}

TEST(Colours, ABrowsersColourIsBroughtIntoBandAndMadeReadable) {
    // Of the fallback colours only this teal misses the floor; it ends two steps darker.
    EXPECT_TRUE(near(readable(rgb(0x1F9BB0)), "#1E97AB"));
    EXPECT_NEAR(readable(rgb(0x1F9BB0)).valueF(), rgb(0x1F9BB0).valueF() - 0.02, 0.003);
    EXPECT_EQ(readable(rgb(0x2F7DE1)), rgb(0x2F7DE1));

    // Pale: saturation lifted to 0.55, brightness lowered to 0.85, already readable.
    const QColor pale = profileColour(0xFFE0E0, u"", ColourMode::full, light);
    EXPECT_TRUE(near(pale, "#D96262"));

    // Saturated yellow: clamped to 0.85 / 0.85, then darkened 23 steps.
    const QColor yellow = profileColour(0xFFD700, u"", ColourMode::full, light);
    EXPECT_NEAR(yellow.saturationF(), 0.85, 0.005);
    EXPECT_NEAR(yellow.valueF(), 0.62, 0.005);

    // A grey stays a neutral grey of level 0.45, never darkened further.
    const QColor grey = profileColour(0x808080, u"", ColourMode::full, light);
    EXPECT_NEAR(grey.redF(), 0.45, 0.001);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(grey.alphaF(), 1);
}

TEST(Colours, FewerColoursMakeEveryProfileGrey) {
    EXPECT_EQ(profileColour(0xFF0000, u"abc", ColourMode::fewer, light), greyTint.resolved(light));
    EXPECT_EQ(profileColour(std::nullopt, u"abc", ColourMode::fewer, dark), rgb(0x9A9AA6));
}

TEST(Colours, TextOnAProfileColourIsDarkOnlyAboveTheLuminanceLine) {
    const QColor darkText = rgb(0x0C2A1A);
    EXPECT_EQ(onProfileColour(QColor::fromRgbF(0.63f, 0.63f, 0.63f)), darkText);
    EXPECT_EQ(onProfileColour(QColor::fromRgbF(0.619f, 0.619f, 0.619f)), QColor(Qt::white));
    EXPECT_EQ(onProfileColour(rgb(0x2F7DE1)), QColor(Qt::white));
    EXPECT_EQ(onProfileColour(rgb(0xFFFF00)), darkText);

    auto browser = Browser::make("Chrome", "com.google.Chrome", "/Applications/Google Chrome.app", Family::chromium,
                                 "/tmp/chrome");
    Browser::ProfileFields fields;
    fields.id = "Default";
    fields.name = "Work";
    fields.colour = 0xFFE0E0;
    browser->setProfiles({fields});
    const Profile& work = *browser->profiles().front();
    EXPECT_EQ(onProfileColour(work, ColourMode::full, light), QColor(Qt::white));
    EXPECT_EQ(onProfileColour(work, ColourMode::fewer, dark), Colours::text.resolved(dark));
}

TEST(Colours, NamedColoursFollowTheAppearance) {
    const Appearance contrastLight{false, true, false};
    const Appearance contrastDark{true, true, false};
    const Appearance solidLight{false, false, true};
    const Appearance solidDark{true, false, true};

    EXPECT_EQ(Colours::text.resolved(contrastLight), rgb(0x000000));
    EXPECT_EQ(Colours::text.resolved(contrastLight).alphaF(), 1);
    // No high-contrast pair: the ordinary value, alpha still made whole.
    EXPECT_EQ(Colours::panel.resolved(contrastLight), rgb(0xFBFBFA));
    EXPECT_EQ(Colours::border.resolved(contrastDark), rgb(0x70707B));

    EXPECT_EQ(Colours::rail.resolved(solidLight), rgb(0xF0EEE9));
    EXPECT_EQ(Colours::rail.resolved(solidDark), rgb(0x303037));
    EXPECT_EQ(Colours::accentBg.resolved(solidLight), Colours::accent.resolved(solidLight));
    EXPECT_EQ(Colours::accentBg.resolved(solidDark), Colours::accent.resolved(solidDark));

    // The two translucent rails differ, and none of it holds under the ordinary appearances.
    EXPECT_NEAR(Colours::rail.resolved(light).alphaF(), 0.75, 0.001);
    EXPECT_NEAR(Colours::rail.resolved(dark).alphaF(), 0.70, 0.001);
    EXPECT_NEAR(Colours::accentBg.resolved(dark).alphaF(), 0.14, 0.001);
    EXPECT_EQ(hex(Colours::page.resolved(dark)), "#16161A");
    EXPECT_EQ(hex(Colours::text.resolved(light)), "#1B1B1F");
}

TEST(Colours, StatusWordsTakeTheirToneAndIconExactly) {
    const Colours::Palette& full = Colours::palette(ColourMode::full);
    const struct {
        const char* status;
        std::optional<Colours::Dynamic> tone;
        std::optional<QString> icon;
    } cases[] = {
        {"open now", full.ok, "check"},      {"signed in", full.ok, "check"},    {"open", full.ok, "check"},
        {"signed out", full.bad, "x"},       {"didn't open", full.warn, "warn"}, {"guess", full.warn, "warn"},
        {"", std::nullopt, std::nullopt},    {"Guess", full.info, std::nullopt}, {"Signed in", full.info, std::nullopt},
        {"recent", full.info, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Colours::tone(QString::fromUtf8(c.status), ColourMode::full), c.tone) << c.status;
        EXPECT_EQ(Colours::toneIcon(QString::fromUtf8(c.status)), c.icon) << c.status;
    }
}

TEST(Colours, EachModeHasItsPalette) {
    // A mode never resolved uses full's.
    EXPECT_EQ(Colours::palette(ColourMode::automatic).ok, Colours::palette(ColourMode::full).ok);
    EXPECT_EQ(Colours::palette(ColourMode::full).ok.resolved(light), rgb(0x1D7A3E));
    EXPECT_EQ(Colours::palette(ColourMode::full).ok.resolved(dark), rgb(0x5FD38A));

    const Colours::Palette& blind = Colours::palette(ColourMode::colourBlind);
    EXPECT_EQ(blind.ok.resolved(light), rgb(0x0068B0));
    EXPECT_EQ(blind.bad.resolved(light), rgb(0xB34400));
    EXPECT_EQ(Colours::tone(u"signed in", ColourMode::colourBlind), blind.ok);

    // Fewer has no hue: text for ok, bad and warn, the secondary text for info.
    const Colours::Palette& fewer = Colours::palette(ColourMode::fewer);
    for (const Appearance& appearance : {light, dark}) {
        EXPECT_EQ(fewer.ok.resolved(appearance), Colours::text.resolved(appearance));
        EXPECT_EQ(fewer.bad.resolved(appearance), Colours::text.resolved(appearance));
        EXPECT_EQ(fewer.warn.resolved(appearance), Colours::text.resolved(appearance));
        EXPECT_EQ(fewer.info.resolved(appearance), Colours::text2.resolved(appearance));
    }
}

TEST(Colours, MixMovesTheBaseTowardTheTint) {
    const QColor mixed = Colours::mix(rgb(0xFF0000), 0.25, rgb(0xFFFFFF));
    EXPECT_NEAR(mixed.redF(), 1.0, 0.001);
    EXPECT_NEAR(mixed.greenF(), 0.75, 0.001);
    EXPECT_NEAR(mixed.blueF(), 0.75, 0.001);
    // Alpha blends as a component.
    EXPECT_NEAR(Colours::mix(QColor(0, 0, 0, 0), 0.5, rgb(0x000000)).alphaF(), 0.5, 0.001);
    // A colour that cannot be blended gives the tint.
    EXPECT_EQ(Colours::mix(rgb(0x123456), 0.5, QColor()), rgb(0x123456));
}

// An off switch's track and an empty check box are outlined in the muted colour: that edge stands
// at 3:1 or more against every surface a control sits on (cards, the window, raised rows, the
// panel), light and dark, with and without more contrast or transparency.
TEST(Colours, AControlsEdgeReachesThreeToOneOnEverySurface) {
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const auto ratio = [&](const QColor& a, const QColor& b) {
        const double x = luminance(a);
        const double y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    const struct {
        const char* name;
        Colours::Dynamic colour;
    } surfaces[] = {
        {"card", Colours::card}, {"page", Colours::page}, {"raised", Colours::raised}, {"panel", Colours::panelSolid}};
    for (const bool isDark : {false, true}) {
        for (const bool more : {false, true}) {
            for (const bool solid : {false, true}) {
                const Appearance appearance{isDark, more, solid};
                for (const auto& surface : surfaces) {
                    const double measured =
                        ratio(Colours::muted.resolved(appearance), surface.colour.resolved(appearance));
                    EXPECT_GE(measured, 3.0) << surface.name << (isDark ? " dark" : " light")
                                             << (more ? ", more contrast" : "") << (solid ? ", solid" : "");
                }
            }
        }
    }
}
