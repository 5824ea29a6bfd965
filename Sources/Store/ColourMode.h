#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How the views colour profiles. "auto" is a C++ keyword, so its case is automatic; its raw
// value stays "auto".
enum class ColourMode { automatic, full, colourBlind, fewer };

inline constexpr std::array<ColourMode, 4> allColourModes = {ColourMode::automatic, ColourMode::full,
                                                             ColourMode::colourBlind, ColourMode::fewer};

QString rawValue(ColourMode mode);                               // "auto", "full", "colorBlind", "fewer"
std::optional<ColourMode> colourModeFromRaw(QStringView text);   // exactly the four, case-sensitive

// automatic becomes fewer while the system asks to tell things apart without colour, else full;
// the others stay.
ColourMode resolved(ColourMode mode);

// The colour set's shared mode, read by the palette lookups and set by the preferences.
namespace Colours {

ColourMode mode();
void setMode(ColourMode mode);

}
