/*
 * Asks the platform for the modifier keys afresh at each call, unless a replacement function is
 * set, which then answers instead.
 */
#include "Interface/Controls/Keyboard.h"

#include <QGuiApplication>

namespace Keyboard {

namespace {

std::function<bool()>& replacement() {
    static std::function<bool()> held;   // main thread only
    return held;
}

}

bool shiftHeld() {
    if (replacement())
        return replacement()();
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void setShiftHeldForTesting(std::function<bool()> held) {
    replacement() = std::move(held);
}

}
