#pragma once

#include "Store/HotKeys.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// One global shortcut: a key with modifiers that runs an action on the main thread while any
// application is in front. Key codes are the Apple keyboard's virtual key codes (49 Space,
// 48 Tab, 36 Return, 6 Z, 9 V); modifier masks are command 0x100, shift 0x200, option 0x800 and
// control 0x1000 (6144 is control with option). Letting go of the instance unregisters it.
// Everything here runs on the main thread.
class HotKey {
public:
    // The four-character signature of every registration, "BRVT", first letter highest.
    static constexpr quint32 signature = quint32('B') << 24 | quint32('R') << 16 | quint32('V') << 8 | quint32('T');

    // The system's own modifier flags, as a key event carries them.
    enum Flag : quint64 {
        shiftFlag = HotKeys::shiftFlag,
        controlFlag = HotKeys::controlFlag,
        optionFlag = HotKeys::optionFlag,
        commandFlag = HotKeys::commandFlag
    };

    // A key press from the shortcut recorder, and the shortcut it makes.
    using KeyEvent = HotKeys::KeyEvent;
    using Parsed = HotKeys::Shortcut;

    // Registers the shortcut; the instance stands whether or not that worked (a failure shows
    // only in problem() and in registered()).
    HotKey(quint32 keyCode, quint32 modifiers, std::function<void()> action);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    quint32 id() const { return id_; }
    bool registered() const { return registered_; }

    // The key code, mask and label of a press that holds control, option or command; nothing
    // otherwise (shift alone is not enough).
    static std::optional<Parsed> parse(const KeyEvent& event) { return HotKeys::parse(event); }

    // Why the shortcut cannot work: the system uses it, or its last registration failed because
    // something else holds it; nothing when nothing stands in the way. system is the system's
    // shortcut table; without one it is read anew from the user defaults.
    static std::optional<QString> problem(quint32 keyCode, quint32 modifiers);
    static std::optional<QString> problem(quint32 keyCode, quint32 modifiers, const QVariantMap& system);

private:
    quint32 id_ = 0;
    bool registered_ = false;
};
