#pragma once

#include "Profile.h"

#include <QString>

#include <optional>

// The switch that makes the whole system run against made-up browsers.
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

}
