/*
 * Turns key presses into shortcuts that can be stored, and stored shortcuts into the text shown
 * for them. parse builds the code, mask and label from an event's Apple key code and flags.
 * keyNames works from a stored shortcut instead: it asks GlobalKeys for the X keysym of the code,
 * names the key from that, and falls back on the stored label when the keysym gives no name.
 * keyText joins what keyNames returns.
 */
#include "Store/HotKeys.h"

#include "Platform/GlobalKeys.h"

namespace HotKeys {

QString rawValue(Kind kind) {
    switch (kind) {
    case Kind::panel:
        return QStringLiteral("panel");
    case Kind::undo:
        return QStringLiteral("undo");
    case Kind::clip:
        return QStringLiteral("clip");
    }
    return {};
}

// Compares against rawValue itself, so a text is accepted exactly when rawValue can produce it. A
// new kind has to be added to this list as well as to the switch there.
std::optional<Kind> kindFromRaw(QStringView text) {
    for (const Kind kind : {Kind::panel, Kind::undo, Kind::clip}) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

std::optional<Shortcut> parse(const KeyEvent& event) {
    const quint64 flags = event.modifierFlags;
    if (!(flags & (controlFlag | optionFlag | commandFlag)))
        return std::nullopt;
    Shortcut parsed;
    parsed.code = event.keyCode;
    // The order of these four tests fixes the order of the symbols in the label. Control and
    // option with key code 49 give the mask 0x1000 + 0x800 = 0x1800 (6144) and the label
    // "⌃⌥Space".
    if (flags & controlFlag) {
        parsed.label += QChar(0x2303);
        parsed.mods |= 0x1000;
    }
    if (flags & optionFlag) {
        parsed.label += QChar(0x2325);
        parsed.mods |= 0x800;
    }
    if (flags & shiftFlag) {
        parsed.label += QChar(0x21E7);
        parsed.mods |= 0x200;
    }
    if (flags & commandFlag) {
        parsed.label += QChar(0x2318);
        parsed.mods |= 0x100;
    }
    switch (event.keyCode) {
    case 49:
        parsed.label += QStringLiteral("Space");
        break;
    case 48:
        parsed.label += QChar(0x21E5);
        break;
    case 36:
        parsed.label += QChar(0x21A9);
        break;
    default:
        parsed.label += event.characters.isEmpty() ? QStringLiteral("?") : event.characters.toUpper();
    }
    return parsed;
}

namespace {

// The names of the keys that have no character, by their X keysyms.
QString namedKey(quint32 keysym) {
    // The function keysyms are consecutive: 0xffc2 is 4 past 0xffbe, and adding 1 gives "F5".
    if (keysym >= 0xffbe && keysym <= 0xffe0)   // F1 to F35
        return QStringLiteral("F") + QString::number(keysym - 0xffbe + 1);
    switch (keysym) {
    case 0x20:
        return QStringLiteral("Space");
    case 0xff08:
        return QStringLiteral("Backspace");
    case 0xff09:
        return QStringLiteral("Tab");
    case 0xff0d:
        return QStringLiteral("Enter");
    case 0xff1b:
        return QStringLiteral("Escape");
    case 0xff50:
        return QStringLiteral("Home");
    case 0xff51:
        return QStringLiteral("Left");
    case 0xff52:
        return QStringLiteral("Up");
    case 0xff53:
        return QStringLiteral("Right");
    case 0xff54:
        return QStringLiteral("Down");
    case 0xff55:
        return QStringLiteral("Page Up");
    case 0xff56:
        return QStringLiteral("Page Down");
    case 0xff57:
        return QStringLiteral("End");
    case 0xffff:
        return QStringLiteral("Delete");
    default:
        return {};
    }
}

// The key a stored label names after its modifier symbols; nothing for none or "?".
QString labelKey(const QString& label) {
    static const QString symbols = QStringLiteral("⌃⌥⇧⌘");
    qsizetype at = 0;
    // The size test comes first, as a label of symbols alone runs to its end; mid then returns an
    // empty text. "⌃⌥Space" stops at 2 and leaves "Space".
    while (at < label.size() && symbols.contains(label[at]))
        ++at;
    const QString key = label.mid(at);
    return key == QLatin1String("?") ? QString() : key;
}

}

QStringList keyNames(const Shortcut& shortcut) {
    // No label stored: no shortcut to show.
    if (shortcut.label.isEmpty())
        return {};
    QStringList names;
    if (shortcut.mods & 0x100)
        names.append(QStringLiteral("Super"));
    if (shortcut.mods & 0x1000)
        names.append(QStringLiteral("Ctrl"));
    if (shortcut.mods & 0x800)
        names.append(QStringLiteral("Alt"));
    if (shortcut.mods & 0x200)
        names.append(QStringLiteral("Shift"));
    const quint32 sym = GlobalKeys::keysym(shortcut.code);
    QString key = namedKey(sym);
    // Printable ASCII keysyms equal their character codes, so 0x6b becomes "k" and is shown as
    // "K". The space, 0x20, has its name from namedKey already.
    if (key.isEmpty() && sym > 0x20 && sym < 0x7f)
        key = QString(QChar(char16_t(sym))).toUpper();
    if (key.isEmpty())
        key = labelKey(shortcut.label);
    if (key.isEmpty())
        key = QStringLiteral("Key ") + QString::number(shortcut.code);
    names.append(key);
    return names;
}

QString keyText(const Shortcut& shortcut) {
    return keyNames(shortcut).join(u'+');
}

}
