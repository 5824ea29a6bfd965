#pragma once

#include <QString>

#include <optional>

// Whether anyone can see the screen: locked by the session's screen saver, or the monitor put to
// sleep by the display's power management. Asked only when something fails, so that the failure
// can be told apart from one caused by a screen nobody could see.
namespace ScreenState {

// Whether the session's screen saver says it is active (the screen locked or blanked): asks
// org.freedesktop.ScreenSaver, then GNOME's own name, on the bus at that address. None when the
// address is empty or neither answers in time.
std::optional<bool> screenSaverActive(const QString& busAddress);

// Whether the X display's power management has the monitor in standby, suspend or off. None when
// the display cannot be reached or has no power management (a virtual screen, Wayland alone).
std::optional<bool> displayAsleep(const QString& display = {});

// The screen saver's answer on this login's session bus when it is active; otherwise whether the
// display is asleep; false when nothing can tell.
bool screenOff();

}
