#include "Store/HotKeys.h"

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

}
