#pragma once

#include "Store/ColourMode.h"

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

class Profile;

// What a colour is drawn under: light or dark, the system's high contrast, and its request for
// less transparency.
struct Appearance {
    bool dark = false;
    bool highContrast = false;
    bool reduceTransparency = false;
    bool operator==(const Appearance&) const = default;
};

// The colour set: named colours that resolve per appearance, the status colours of each colour
// mode, and the rules for a profile's colour. Pure functions; the views read them through the
// QML singleton Theme, which knows the appearance in force.
namespace Colours {

// A light and a dark 24-bit sRGB value (0xRRGGBB) with their alphas, and optionally the pair
// used under high contrast.
struct Dynamic {
    struct Pair {
        QRgb light = 0;
        QRgb dark = 0;
        bool operator==(const Pair&) const = default;
    };
    QRgb light = 0;
    QRgb dark = 0;
    double lightAlpha = 1;
    double darkAlpha = 1;
    std::optional<Pair> more;

    // High contrast takes the pair (or the ordinary values) at full alpha; otherwise less
    // transparency makes the alpha 1.
    QColor resolved(const Appearance& appearance) const;
    bool operator==(const Dynamic&) const = default;
};

constexpr Dynamic dyn(QRgb light, QRgb dark, double lightAlpha, double darkAlpha,
                      std::optional<Dynamic::Pair> more = std::nullopt) {
    return Dynamic{light, dark, lightAlpha, darkAlpha, more};
}

inline constexpr Dynamic page = dyn(0xF3F1EC, 0x16161A, 1, 1);
inline constexpr Dynamic card = dyn(0xFFFFFF, 0x222227, 1, 1);
inline constexpr Dynamic raised = dyn(0xF0EEE9, 0x2B2B31, 1, 1);
inline constexpr Dynamic text = dyn(0x1B1B1F, 0xECECF1, 1, 1, Dynamic::Pair{0x000000, 0xFFFFFF});
inline constexpr Dynamic text2 = dyn(0x54545E, 0xB3B3BE, 1, 1, Dynamic::Pair{0x3A3A42, 0xD4D4DE});
inline constexpr Dynamic muted = dyn(0x6B6B76, 0x9A9AA6, 1, 1, Dynamic::Pair{0x4C4C56, 0xBDBDC9});
inline constexpr Dynamic border = dyn(0xE2DFD8, 0x36363E, 1, 1, Dynamic::Pair{0x9C988F, 0x70707B});
inline constexpr Dynamic accent = dyn(0x2360D0, 0x82ACF6, 1, 1);
inline constexpr Dynamic accentBg = dyn(accent.light, accent.dark, 0.09, 0.14);
inline constexpr Dynamic onAccent = dyn(0xFFFFFF, 0x0F1A2E, 1, 1);
inline constexpr Dynamic panel = dyn(0xFBFBFA, 0x26262C, 0.94, 0.94);
inline constexpr Dynamic panelSolid = dyn(0xFBFBFA, 0x26262C, 1, 1);
inline constexpr Dynamic rail = dyn(0xF0EEE9, 0x303037, 0.75, 0.70);
// A toast's face where no profile colours it: the accent's light value in every appearance, under
// the toast's white text.
inline constexpr Dynamic toastFace = dyn(accent.light, accent.light, 1, 1);

// The four status colours of one colour mode.
struct Palette {
    Dynamic ok;
    Dynamic bad;
    Dynamic info;
    Dynamic warn;
};

// The palette of a mode; automatic, which has none of its own, takes full's.
const Palette& palette(ColourMode mode);

// Which status colour a ranking's status word takes, compared exactly; none for the empty word.
enum class Tone { ok, bad, info, warn };
std::optional<Tone> toneOf(QStringView status);

// The status colour of a status word in a mode; none for the empty word.
std::optional<Dynamic> tone(QStringView status, ColourMode mode);
// The stroke icon that goes with a status word: "check", "x", "warn", or none.
std::optional<QString> toneIcon(QStringView status);

// base moved toward tint by amount (0 to 1), component by component, alpha included; an invalid
// colour gives the tint.
QColor mix(const QColor& tint, double amount, const QColor& base);

}

// The profile colour in the fewer mode, and the fill of avatars and dots there.
inline constexpr Colours::Dynamic greyTint = Colours::dyn(0x8A8A93, 0x9A9AA6, 1, 1);
inline constexpr Colours::Dynamic greyAvatar = Colours::dyn(0xDCD9D2, 0x3C3C44, 1, 1);

// A profile's display colour: its browser's colour brought into a band of saturation and
// brightness, else one of seven colours chosen by its relative key, so that a profile keeps its
// colour wherever the home lies; greyTint in the fewer mode.
QColor profileColour(const Profile& profile, ColourMode mode, const Appearance& appearance);
// The same rule from a profile's stored colour and key.
QColor profileColour(std::optional<qint64> colour, QStringView key, ColourMode mode, const Appearance& appearance);

// colour darkened, a hundredth of brightness at a time, until white text on it reaches a
// contrast of 3.4, or its brightness reaches 0.2.
QColor readable(const QColor& colour);

// Text on a profile's colour: dark green-black on a light colour, else white; Colours::text in fewer.
QColor onProfileColour(const Profile& profile, ColourMode mode, const Appearance& appearance);
// The choice for a profile colour already worked out: dark only above a luminance of 0.62.
QColor onProfileColour(const QColor& fill);
