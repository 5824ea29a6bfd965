#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

// Key combinations that reach this program while any other one is in front. Key codes are the
// virtual key codes of the Apple keyboard the preferences store (49 Space, 36 Return, 6 Z, 9 V);
// modifier masks are command 0x100, shift 0x200, option 0x800 and control 0x1000. In an X session
// the key is grabbed on the root window, command as Super (Mod4) and option as Alt (Mod1), with
// Caps Lock and Num Lock either way; without an X display every registration fails, as one that
// another program holds would. Main thread only. Tests put a fake in its place.
namespace GlobalKeys {

// Runs on the main thread for every press of a registered combination, with its id.
using Pressed = std::function<void(quint32 id)>;

class System {
public:
    virtual ~System() = default;
    // Registers the combination under the signature and id; false when it could not be had (held
    // by another program, a key this keyboard lacks, no display).
    virtual bool add(quint32 signature, quint32 id, quint32 keyCode, quint32 modifiers) = 0;
    // Gives up what add registered under the id; nothing for an unknown id.
    virtual void remove(quint32 id) = 0;
    // What a press runs; replaces the one set before.
    virtual void setPressed(Pressed pressed) = 0;
};

// The X key grabs unless a test replaced them. Made on first use.
std::shared_ptr<System> current();

// Replaces the service for this process; an empty pointer restores the X one.
void setForTesting(std::shared_ptr<System> system = {});

// The X keysym of a key code, 0 for one that has none here.
quint32 keysym(quint32 keyCode);
// The key code of an X keysym, as a key event here carries it (a letter in either case); nothing
// for a key the Apple keyboard lacks.
std::optional<quint32> keyCode(quint32 keysym);

}
