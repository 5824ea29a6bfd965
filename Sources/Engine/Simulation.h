#pragma once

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

}
