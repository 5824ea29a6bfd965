/*
 * Converts colour modes to and from their stored text, settles the automatic mode from the
 * system's display options, and holds one mode shared between threads.
 */
#include "Store/ColorMode.h"

#include "Platform/DisplayOptions.h"

#include <atomic>

QString rawValue(ColorMode mode) {
    switch (mode) {
    case ColorMode::automatic:
        return QStringLiteral("auto");
    case ColorMode::full:
        return QStringLiteral("full");
    case ColorMode::colorBlind:
        return QStringLiteral("colorBlind");
    case ColorMode::fewer:
        return QStringLiteral("fewer");
    }
    return {};
}

std::optional<ColorMode> colorModeFromRaw(QStringView text) {
    for (ColorMode mode : allColorModes) {
        // Comparing against rawValue keeps both directions in step; a new mode must also join
        // allColorModes to be readable.
        if (text == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

ColorMode resolved(ColorMode mode) {
    if (mode != ColorMode::automatic)
        return mode;
    // Asked afresh on each call, so a stored result can go stale.
    return DisplayOptions::current().differentiateWithoutColor ? ColorMode::fewer : ColorMode::full;
}

namespace Colours {
namespace {

// Views draw on the main thread, but a snapshot may read it from another.
std::atomic<ColorMode> shared{ColorMode::full};

}

ColorMode mode() {
    return shared.load();
}

void setMode(ColorMode value) {
    shared.store(value);
}

}
