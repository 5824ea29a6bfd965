#pragma once

#include "Store/HotKeys.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Prefs;
class QKeyEvent;

// An application-wide filter of key presses, installed while it lives: every press (and the
// shortcut check Qt makes before one) goes to the handler and reaches no window or control.
// Letting go of it removes the filter, so a recorder that disappears while it records never
// leaves the application deaf to keys. Main thread only.
class KeyMonitor : public QObject {
public:
    using Handler = std::function<void(const QKeyEvent&)>;

    explicit KeyMonitor(Handler handler);
    ~KeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
};

// What a shortcut recorder knows: which shortcut it edits (`kind`: "panel", "undo" or "clip"),
// the preferences that hold it (`prefs`, a Prefs), the shortcut's caps (`keys`), and, while
// `recording`, the key monitor. The next press with control, option or command held becomes the
// shortcut: code, mask and label are stored in one write, recording ends, then `changed` tells
// the owner. Escape (with any modifiers) ends recording and stores nothing; a press without those
// modifiers is swallowed and recording goes on. The view HotKeyRecorder.qml draws it. Main
// thread only.
class HotKeyRecorder : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HotKeyRecording)
    Q_PROPERTY(QObject* prefs READ prefsObject WRITE setPrefs NOTIFY prefsChanged)
    Q_PROPERTY(QString kind READ kindName WRITE setKindName NOTIFY kindChanged)
    Q_PROPERTY(QString label READ label NOTIFY keysChanged)
    Q_PROPERTY(QStringList keys READ keys NOTIFY keysChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY recordingChanged)
public:
    using Kind = HotKeys::Kind;

    // Escape's key code: it cancels whatever modifiers are held.
    static constexpr quint32 escapeCode = 53;

    explicit HotKeyRecorder(QObject* parent = nullptr);
    ~HotKeyRecorder() override;

    QObject* prefsObject() const;
    // Anything but a Prefs counts as none.
    void setPrefs(QObject* prefs);
    Kind kind() const { return kind_; }
    QString kindName() const { return HotKeys::rawValue(kind_); }
    // An unknown name keeps the kind.
    void setKindName(const QString& name);

    // The kind's keys as running text ("Ctrl+Alt+Space") and as caps ("Ctrl", "Alt", "Space");
    // empty without prefs.
    QString label() const;
    QStringList keys() const;
    bool recording() const { return monitor_ != nullptr; }

    // Begins recording; nothing while it records already.
    Q_INVOKABLE void start();
    // Ends recording without storing anything; nothing when it does not record.
    Q_INVOKABLE void stop();

    // The key handler while recording.
    void handle(const QKeyEvent& event);

    // A Qt key press as the shortcuts read it: the key code from the X keysym (the platform's
    // native key), else from the Qt key (offscreen and synthetic events); Ctrl is control, Alt
    // option, Shift shift and Meta (Super) command, as the global keys grab them. Nothing for a
    // key the Apple keyboard lacks (a modifier pressed alone, say).
    static std::optional<HotKeys::KeyEvent> keyEvent(int key, Qt::KeyboardModifiers modifiers, quint32 nativeKey);

signals:
    void prefsChanged();
    void kindChanged();
    void keysChanged();
    void recordingChanged();
    // A new shortcut was stored.
    void changed();

private:
    QPointer<Prefs> prefs_;
    Kind kind_ = Kind::panel;
    std::unique_ptr<KeyMonitor> monitor_;
    QMetaObject::Connection labels_[3];
};
