#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// The application's three global shortcuts as the preferences keep them, and what a key press
// makes of one. Key codes are the Apple keyboard's virtual key codes (49 Space, 48 Tab,
// 36 Return, 53 Escape, 6 Z, 9 V, 40 K); modifier masks are command 0x100, shift 0x200, option
// 0x800 and control 0x1000 (6144 is control with option).
namespace HotKeys {

// Which shortcut: the one that opens the panel, the one that takes back the last automatic open,
// the one that opens the copied link.
enum class Kind { panel, undo, clip };

QString rawValue(Kind kind);                         // "panel", "undo", "clip"
std::optional<Kind> kindFromRaw(QStringView text);   // exactly the three, case-sensitive

// The system's own modifier flags, as a key event carries them.
enum Flag : quint64 { shiftFlag = 0x20000, controlFlag = 0x40000, optionFlag = 0x80000, commandFlag = 0x100000 };

// A key press.
struct KeyEvent {
    quint32 keyCode = 0;
    quint64 modifierFlags = 0;   // Flag values; other bits are ignored
    QString characters;          // the key's characters ignoring modifiers
};

// One shortcut: key code, modifier mask and the label its key caps show.
struct Shortcut {
    quint32 code = 0;
    quint32 mods = 0;
    QString label;   // "⌃⌥Space"
    bool operator==(const Shortcut&) const = default;
};

// The shortcut of a press that holds control, option or command; nothing otherwise (shift alone
// is not enough). The label is the modifiers' symbols in the order ⌃ ⌥ ⇧ ⌘, then "Space", "⇥" or
// "↩" for those keys, else the characters upper-cased ("?" without any).
std::optional<Shortcut> parse(const KeyEvent& event);

// The keys of a shortcut by the names this system's keyboards give them: the modifiers of the
// mask in the order Super, Ctrl, Alt, Shift, then the key: "Space", a key without a character by
// its name ("F5", "Left", "Delete", "Page Up"), else the character on its cap upper-cased. A code
// this keyboard has no key for takes the key from the stored label, else "Key " and the code.
// Nothing for a shortcut stored without a label.
// The stored code, mask and label stay as they are; only what is shown changes.
QStringList keyNames(const Shortcut& shortcut);
// The same joined for running text: "Ctrl+Alt+Space".
QString keyText(const Shortcut& shortcut);

}
