/*
 * Turns named colours, status words and profiles into the concrete colours the views draw. A
 * status word is sorted into a tone, which then picks an entry of the mode's palette and,
 * separately, an icon. A profile's colour comes from its stored value or from a hash of its key;
 * either way it is darkened where white text would not stand out. The only state is constant
 * tables, so equal inputs give equal colours.
 */
#include "Interface/Controls/Colours.h"

#include "BrowserData/Profile.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Colours {

QColor Dynamic::resolved(const Appearance& appearance) const {
    QRgb value = appearance.dark ? dark : light;
    double alpha = appearance.dark ? darkAlpha : lightAlpha;
    // High contrast is tested first, so it wins when both settings are on. accentBg has no pair of
    // its own: in dark it keeps 0x82ACF6 and only its alpha rises, from 0.14 to 1.
    if (appearance.highContrast) {
        if (more)
            value = appearance.dark ? more->dark : more->light;
        alpha = 1;
    } else if (appearance.reduceTransparency) {
        alpha = 1;
    }
    QColor colour(QRgb(0xFF000000u | value));
    colour.setAlphaF(float(alpha));
    return colour;
}

const Palette& palette(ColourMode mode) {
    static const Palette full{dyn(0x1D7A3E, 0x5FD38A, 1, 1), dyn(0xBF2F27, 0xFF8A80, 1, 1), accent,
                              dyn(0xA4560A, 0xF2B25C, 1, 1)};
    static const Palette colourBlind{dyn(0x0068B0, 0x62B6F5, 1, 1), dyn(0xB34400, 0xFF9E5E, 1, 1), accent,
                                     dyn(0x8A6A00, 0xE9C850, 1, 1)};
    // ok, bad and warn are identical here and only info differs, so in this mode the icon from
    // toneIcon has to tell them apart.
    static const Palette fewer{dyn(0x1B1B1F, 0xECECF1, 1, 1), dyn(0x1B1B1F, 0xECECF1, 1, 1),
                               dyn(0x54545E, 0xB3B3BE, 1, 1), dyn(0x1B1B1F, 0xECECF1, 1, 1)};
    switch (mode) {
    case ColourMode::colourBlind:
        return colourBlind;
    case ColourMode::fewer:
        return fewer;
    case ColourMode::full:
    case ColourMode::automatic:
        break;
    }
    return full;
}

std::optional<Tone> toneOf(QStringView status) {
    if (status.isEmpty())
        return std::nullopt;
    if (status == u"signed in" || status == u"open" || status == u"open now")
        return Tone::ok;
    if (status == u"signed out")
        return Tone::bad;
    // The comparisons are case-sensitive, and a word matched by none of them falls through to
    // info: "Open" is info, "open" is ok.
    if (status == u"guess" || status == u"didn't open")
        return Tone::warn;
    return Tone::info;
}

std::optional<Dynamic> tone(QStringView status, ColourMode mode) {
    const std::optional<Tone> which = toneOf(status);
    if (!which)
        return std::nullopt;
    const Palette& colours = palette(mode);
    switch (*which) {
    case Tone::ok:
        return colours.ok;
    case Tone::bad:
        return colours.bad;
    case Tone::info:
        return colours.info;
    case Tone::warn:
        return colours.warn;
    }
    return std::nullopt;
}

std::optional<QString> toneIcon(QStringView status) {
    // An empty status is folded into info, since neither has an icon.
    switch (toneOf(status).value_or(Tone::info)) {
    case Tone::ok:
        return QStringLiteral("check");
    case Tone::bad:
        return QStringLiteral("x");
    case Tone::warn:
        return QStringLiteral("warn");
    case Tone::info:
        break;
    }
    return std::nullopt;
}

QColor mix(const QColor& tint, double amount, const QColor& base) {
    if (!tint.isValid() || !base.isValid())
        return tint;
    const double a = amount > 0 ? std::min(amount, 1.0) : 0.0;   // NaN counts as none
    const QColor from = base.toRgb();
    const QColor to = tint.toRgb();
    // Each component is blended on its own: a base of 0 and a tint of 1 at amount 0.25 give 0.25.
    const auto blend = [a](float x, float y) { return float(x * (1 - a) + y * a); };
    return QColor::fromRgbF(blend(from.redF(), to.redF()), blend(from.greenF(), to.greenF()),
                            blend(from.blueF(), to.blueF()), blend(from.alphaF(), to.alphaF()));
}

}

namespace {

// The hash picks by position modulo the length, so reordering, adding or removing an entry changes
// the colour of existing profiles.
constexpr std::array<QRgb, 7> fallbackColours = {0x2F7DE1, 0x8A57D8, 0xD6457A, 0x1F9BB0, 0x5B5BD6, 0x8E6C4A, 0xB04FB8};

// A light blue some browsers store for every profile they were never asked to colour.
constexpr QRgb defaultBlue = 0xA8C7FA;

// The sum wraps at 32 bits, and the cast to quint8 keeps bytes above 127 the same whether char is
// signed or not. "a" gives 5381 * 33 + 97 = 177670, which modulo 7 is 3: 0x1F9BB0.
quint32 djb2(const QByteArray& bytes) {
    quint32 hash = 5381;
    for (const char byte : bytes)
        hash = hash * 33 + quint8(byte);
    return hash;
}

double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The WCAG contrast ratio of white against the colour: 1 for white itself, 21 for black.
double whiteContrast(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    const double luminance = 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
    return 1.05 / (luminance + 0.05);
}

}

QColor profileColour(std::optional<qint64> colour, QStringView key, ColourMode mode, const Appearance& appearance) {
    if (mode == ColourMode::fewer)
        return greyTint.resolved(appearance);
    // Only the low 24 bits count, so a stored alpha or a negative signed value does no harm: -1
    // reads as white.
    if (colour && (QRgb(*colour) & 0xFFFFFF) != defaultBlue) {
        const QColor own(QRgb(0xFF000000u | (QRgb(*colour) & 0xFFFFFF)));
        float h = 0, s = 0, b = 0;
        own.getHsvF(&h, &s, &b);
        // A near grey has no dependable hue, and raising its saturation to 0.55 would invent one.
        // The fixed grey already has a contrast of about 4.76 with white, so it skips readable.
        if (s < 0.08f)
            return QColor::fromRgbF(0.45f, 0.45f, 0.45f);
        return readable(QColor::fromHsvF(h, std::clamp(s, 0.55f, 0.85f), std::clamp(b, 0.60f, 0.85f)));
    }
    const QRgb fallback = fallbackColours[djb2(key.toUtf8()) % fallbackColours.size()];
    return readable(QColor(QRgb(0xFF000000u | fallback)));
}

QColor profileColour(const Profile& profile, ColourMode mode, const Appearance& appearance) {
    return profileColour(profile.colour(), profile.relativeKey(), mode, appearance);
}

QColor readable(const QColor& colour) {
    float h = 0, s = 0, v = 0;
    colour.getHsvF(&h, &s, &v);
    double b = v;
    QColor current = colour;
    // Hue and saturation stay fixed while brightness falls; white ends as a grey of about 0.54. A
    // colour that already passes is returned untouched.
    while (whiteContrast(current) < 3.4 && b > 0.2) {
        b -= 0.01;
        current = QColor::fromHsvF(h, s, float(b));
    }
    return current;
}

QColor onProfileColour(const QColor& fill) {
    const QColor rgb = fill.toRgb();
    // This weighs the components as stored, without the linear step of whiteContrast, so 0.62
    // can't be compared with luminances worked out there.
    const double y = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
    return y > 0.62 ? QColor(12, 42, 26) : QColor(Qt::white);
}

QColor onProfileColour(const Profile& profile, ColourMode mode, const Appearance& appearance) {
    if (mode == ColourMode::fewer)
        return Colours::text.resolved(appearance);
    return onProfileColour(profileColour(profile, mode, appearance));
}
