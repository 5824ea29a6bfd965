/*
 * Maps colour modes to stored text and back, turns automatic into a concrete mode from the display
 * options, and keeps a process-wide mode in an atomic.
 */
#include "Store/ColourMode.h"

#include "Platform/DisplayOptions.h"

#include <atomic>

QString rawValue(ColourMode mode) {
    switch (mode) {
    case ColourMode::automatic:
        return QStringLiteral("auto");
    case ColourMode::full:
        return QStringLiteral("full");
    case ColourMode::colourBlind:
        // The text is spelled without the "u" of the enumerator, so colourModeFromRaw accepts
        // "colorBlind" and gives none for "colourBlind".
        return QStringLiteral("colorBlind");
    case ColourMode::fewer:
        return QStringLiteral("fewer");
    }
    return {};
}

std::optional<ColourMode> colourModeFromRaw(QStringView text) {
    for (ColourMode mode : allColourModes) {
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

ColourMode resolved(ColourMode mode) {
    if (mode != ColourMode::automatic)
        return mode;
    return DisplayOptions::current().differentiateWithoutColour ? ColourMode::fewer : ColourMode::full;
}

namespace Colours {
namespace {

// Views draw on the main thread, but a snapshot may read it from another.
std::atomic<ColourMode> shared{ColourMode::full};

}

ColourMode mode() {
    return shared.load();
}

// Stores the value as given; automatic is not resolved here.
void setMode(ColourMode value) {
    shared.store(value);
}

}
