#include "Interface/Controls/WindowKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace WindowKeys {

std::optional<int> paging(const QKeyEvent& event) {
    if (event.modifiers() & ~Qt::KeypadModifier)
        return std::nullopt;
    switch (event.key()) {
    case Qt::Key_PageUp:
        return -1;
    case Qt::Key_PageDown:
        return 1;
    case Qt::Key_Home:
        return -2;
    case Qt::Key_End:
        return 2;
    default:
        return std::nullopt;
    }
}

bool handle(QKeyEvent& key, const Window& window) {
    // Ctrl+W by its key too: a platform whose key scheme binds no Close (Qt's offscreen one, say)
    // would otherwise let it do nothing.
    const bool ctrlOnly = (key.modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (key.matches(QKeySequence::Close) || (ctrlOnly && key.key() == Qt::Key_W)) {
        key.accept();
        window.close();
        return true;
    }
    const std::optional<int> by = window.page ? paging(key) : std::nullopt;
    const bool escape = key.key() == Qt::Key_Escape && !(key.modifiers() & ~Qt::KeypadModifier);
    if (!by && !escape)
        return false;
    // The focused item's first; what it leaves is the window's.
    key.ignore();
    window.deliver(&key);
    if (!key.isAccepted()) {
        if (by)
            window.page(*by);
        else
            window.close();
    }
    key.accept();
    return true;
}

}
