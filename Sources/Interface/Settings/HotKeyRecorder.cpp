#include "Interface/Settings/HotKeyRecorder.h"

#include "Platform/GlobalKeys.h"
#include "Store/Prefs.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// The X keysyms of the keys beyond Latin-1 that the Apple keyboard has; a Latin-1 Qt key is its
// own keysym (a letter upper-cased, which the global keys read either way).
std::optional<quint32> keysymOf(int key) {
    if (key > 0 && key < 0x100)
        return quint32(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F15)
        return 0xffbe + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:   // Tab with Shift held
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0xff0d;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    default:
        return std::nullopt;
    }
}

}

KeyMonitor::KeyMonitor(Handler handler) : handler_(std::move(handler)) {
    QCoreApplication::instance()->installEventFilter(this);
}

KeyMonitor::~KeyMonitor() {
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool KeyMonitor::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted, the press comes as a key press instead of running a shortcut.
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    // The handler may end the recording, and with it this monitor: it runs from a copy, and
    // nothing of this object is touched after it.
    const Handler handler = handler_;
    handler(*static_cast<QKeyEvent*>(event));
    return true;
}

HotKeyRecorder::HotKeyRecorder(QObject* parent) : QObject(parent) {
}

HotKeyRecorder::~HotKeyRecorder() = default;

QObject* HotKeyRecorder::prefsObject() const {
    return prefs_.data();
}

void HotKeyRecorder::setPrefs(QObject* prefs) {
    Prefs* given = qobject_cast<Prefs*>(prefs);
    if (given == prefs_)
        return;
    for (QMetaObject::Connection& connection : labels_)
        disconnect(connection);
    prefs_ = given;
    if (given) {
        labels_[0] = connect(given, &Prefs::hotKeyLabelChanged, this, &HotKeyRecorder::keysChanged);
        labels_[1] = connect(given, &Prefs::undoKeyLabelChanged, this, &HotKeyRecorder::keysChanged);
        labels_[2] = connect(given, &Prefs::clipKeyLabelChanged, this, &HotKeyRecorder::keysChanged);
    }
    emit prefsChanged();
    emit keysChanged();
}

void HotKeyRecorder::setKindName(const QString& name) {
    const std::optional<Kind> kind = HotKeys::kindFromRaw(name);
    if (!kind || *kind == kind_)
        return;
    kind_ = *kind;
    emit kindChanged();
    emit keysChanged();
}

QString HotKeyRecorder::label() const {
    return prefs_ ? HotKeys::keyText(prefs_->shortcut(kind_)) : QString();
}

QStringList HotKeyRecorder::keys() const {
    return prefs_ ? HotKeys::keyNames(prefs_->shortcut(kind_)) : QStringList();
}

void HotKeyRecorder::start() {
    if (monitor_)
        return;
    monitor_ = std::make_unique<KeyMonitor>([this](const QKeyEvent& event) { handle(event); });
    emit recordingChanged();
}

void HotKeyRecorder::stop() {
    if (!monitor_)
        return;
    monitor_.reset();
    emit recordingChanged();
}

void HotKeyRecorder::handle(const QKeyEvent& event) {
    const std::optional<HotKeys::KeyEvent> press = keyEvent(event.key(), event.modifiers(), event.nativeVirtualKey());
    if (!press)
        return;
    if (press->keyCode == escapeCode) {
        stop();
        return;
    }
    const std::optional<HotKeys::Shortcut> shortcut = HotKeys::parse(*press);
    if (!shortcut)
        return;
    const bool stored = prefs_ && prefs_->setShortcut(kind_, *shortcut);
    // Recording ends before the owner hears of it: whatever the owner does then (even letting go
    // of this recorder) finds no monitor left.
    stop();
    if (stored)
        emit changed();
}

std::optional<HotKeys::KeyEvent> HotKeyRecorder::keyEvent(int key, Qt::KeyboardModifiers modifiers, quint32 nativeKey) {
    std::optional<quint32> code;
    if (nativeKey != 0)
        code = GlobalKeys::keyCode(nativeKey);
    if (!code) {
        if (const std::optional<quint32> sym = keysymOf(key))
            code = GlobalKeys::keyCode(*sym);
    }
    if (!code)
        return std::nullopt;
    HotKeys::KeyEvent press;
    press.keyCode = *code;
    if (modifiers & Qt::ControlModifier)
        press.modifierFlags |= HotKeys::controlFlag;
    if (modifiers & Qt::AltModifier)
        press.modifierFlags |= HotKeys::optionFlag;
    if (modifiers & Qt::ShiftModifier)
        press.modifierFlags |= HotKeys::shiftFlag;
    if (modifiers & Qt::MetaModifier)
        press.modifierFlags |= HotKeys::commandFlag;
    // The key's own character, whatever the modifiers: what its cap shows.
    const quint32 sym = GlobalKeys::keysym(*code);
    if (sym > 0x20 && sym < 0x7f)
        press.characters = QString(QChar(char16_t(sym)));
    return press;
}
