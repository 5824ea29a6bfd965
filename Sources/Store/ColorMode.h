#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How the views colour profiles. "auto" is a C++ keyword, so its case is automatic; its raw
// value stays "auto".
enum class ColorMode { automatic, full, colorBlind, fewer };

inline constexpr std::array<ColorMode, 4> allColorModes = {ColorMode::automatic, ColorMode::full, ColorMode::colorBlind,
                                                           ColorMode::fewer};

QString rawValue(ColorMode mode);                              // "auto", "full", "colorBlind", "fewer"
std::optional<ColorMode> colorModeFromRaw(QStringView text);   // exactly the four, case-sensitive

// automatic becomes fewer while the system asks to tell things apart without colour, else full;
// the others stay.
ColorMode resolved(ColorMode mode);

// The colour set's shared mode, read by the palette lookups and set by the preferences.
namespace Colours {

ColorMode mode();
void setMode(ColorMode mode);

}
