#pragma once

#include "BrowserData/Profile.h"

#include <QString>

#include <optional>

// The switch that makes the whole system run against made-up browsers, and the hooks that
// browser data reads; the opener's own hook is declared with the opener (Links/Opener.h).
namespace Simulation {

// The simulated world's folder; set once at start-up when the switch is on, absent otherwise.
std::optional<QString> root();

// True exactly while root() is set.
bool active();

// Sets or clears the root; the start of the simulated world and tests call it.
void setRoot(std::optional<QString> folder);

// While set in the simulated world, the open profiles are computed once and then kept.
bool keepOpenProfiles();
void setKeepOpenProfiles(bool keep);

// The open map kept while keepOpenProfiles is set; a new simulated world clears it.
std::optional<OpenMap> openAtStart();
void setOpenAtStart(std::optional<OpenMap> map);

// The profile identifier under which the simulated Safari's extension state is written for its
// "Family" profile.
inline constexpr const char* safariFamilyExtension = "E7A3F1D2-6B4C-4F8E-9A1B-2C3D4E5F6071";

}
