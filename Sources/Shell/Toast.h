#pragma once

#include "Interface/WindowTraits.h"
#include "Shell/PanelPlacement.h"
#include "Store/Choice.h"
#include "Store/Store.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class HotKey;
class QQmlEngine;
class QQuickWindow;
class X11Display;

// The toast controller: the one small floating window that says where a link went (the opened-in
// card), that a link clicked in a browser stayed (the kept card), or that a desktop app takes a
// site's links (the app-offer card). The application delegate owns one and calls it on the
// store's requests; the self-test makes its own.
//
// Each card replaces the one before at once, near the top right of the screen under the pointer,
// without taking the keyboard or bringing the application forward, is announced to assistive
// applications, and goes after its display time (4, 7 or 9 s); while the pointer is on it, it
// stays, and it goes 1.5 s after the pointer leaves. Every action of a card hides the toast first.
// While an opened-in card with a link shows and the browser that received the link is the
// application in front, Ctrl+Z anywhere takes the link back. While any card shows, Super+N (the
// desktop's usual key for the notification on screen) gives it the keyboard: Tab moves between
// its buttons, Space and Return press them, Esc dismisses it, and it stays until it loses the
// keyboard.
//
// The window and its views are made with the first card. Main thread only.
class Toast : public QObject {
    Q_OBJECT
public:
    // Where a routed link came from, as the toast names it.
    struct Source {
        enum class Kind { app, copied };
        Kind kind = Kind::app;
        QString name;                  // the app's name
        std::optional<QString> icon;   // where the app lies; its icon is drawn from there
        bool operator==(const Source&) const = default;
    };

    // What the toast last asked assistive applications to say, and how urgently (90: high).
    struct Announcement {
        QString text;
        int priority = 0;
        bool operator==(const Announcement&) const = default;
    };

    // The room around a card for its shadow, and the gap between the card and the screen's edges.
    static constexpr int margin = 28;
    static constexpr int rightGap = 12;
    static constexpr int topGap = 8;
    // The undo key: Z with control.
    static constexpr quint32 undoKeyCode = 6;
    static constexpr quint32 undoKeyMods = 0x1000;
    // The key that gives the card on screen the keyboard: N with Super.
    static constexpr quint32 focusKeyCode = 45;
    static constexpr quint32 focusKeyMods = 0x100;
    // How long after a card hid its window and engine are let go, unless another card shows.
    static constexpr double releaseSeconds = 30;

    // The window's top-left point, in Qt's global coordinates, for a window of this size that
    // holds a card with its margin: on the first screen whose frame holds the pointer, else on
    // the first (Qt lists the primary first), the card 12 from the available area's right edge
    // and 8 below its top; where the card would then cover the tray icon (a tray host need not
    // keep its strip out of the available area), 8 below the icon instead. Nothing without a
    // screen.
    static std::optional<QPoint> topLeft(QPoint pointer, const QList<PanelPlacement::Screen>& screens, QSize size,
                                         const std::optional<QRect>& trayIcon = std::nullopt);

    // What the toast asks of the desktop: where the pointer is and which screens there are (Qt's
    // when left empty), whether what the window leaves clear shows what lies behind it (a
    // compositing manager runs; always offscreen, when left empty), and where the application's
    // tray icon lies, in Qt's global coordinates (none when it is not shown, the tray host does not
    // say, or it is left empty). Tests hand in their own.
    struct Desktop {
        std::function<QPoint()> pointer{};
        std::function<QList<PanelPlacement::Screen>()> screens{};
        std::function<bool()> compositing{};
        std::function<std::optional<QRect>()> trayIcon{};
    };

    Toast();
    explicit Toast(Desktop desktop);
    ~Toast() override;
    Toast(const Toast&) = delete;
    Toast& operator=(const Toast&) = delete;

    // The opened-in card for the choice, with the reason and the source; undo takes it back.
    void show(const Choice& choice, const QString& why, const std::optional<Source>& from, std::function<void()> undo);
    // The card for a link that stayed in its browser; silence turns such cards off.
    void showKept(const Store::KeptNotice& notice, std::function<void()> silence);
    // The desktop-app card.
    void showAppOffer(const Store::AppOffer& offer);
    // The card for a link that had no profile to go to and opened in this browser (its name and
    // its application, for the icon).
    void showOpenedPlainly(const QString& browserName, const QString& application);
    // Orders the window out and stops listening for the undo key.
    void hide();
    // Lets go of the undo key and stops following the application in front.
    void stopListening();
    // The pointer entered (true) or left (false) the toast: entering keeps it on screen, leaving
    // hides it 1.5 s later. The window reports it; public for the self-test.
    void hovering(bool inside);

    // Gives the card on screen the keyboard, its first button focused; it stays while it keeps
    // the keyboard. What Super+N runs; public for tests.
    void takeKeyboard();
    // Whether a card shows and holds Super+N, and whether it has the keyboard now.
    bool holdsFocusKey() const { return static_cast<bool>(focusKey_); }
    bool hasKeyboard() const;

    bool visible() const;
    // Whether the card still listens for the undo key, and whether it holds it now.
    bool listening() const { return static_cast<bool>(watcher_); }
    bool holdsUndoKey() const { return static_cast<bool>(undoKey_); }

    void setSharingType(WindowTraits::SharingType type) { traits_.sharingType = type; }
    const WindowTraits& traits() const { return traits_; }

    // The window and the card on it; none before the first card.
    QQuickWindow* window() const { return window_.get(); }
    QQuickItem* card() const { return card_; }
    const std::optional<Announcement>& announced() const { return announced_; }

    // What the last card showed, and its actions as the card runs them (each hides first).
    const std::optional<Choice>& choice() const { return choice_; }
    const QString& why() const { return why_; }
    const std::optional<Source>& source() const { return source_; }
    const std::function<void()>& undo() const { return undo_; }
    const std::optional<Store::KeptNotice>& kept() const { return kept_; }
    const std::function<void()>& silence() const { return silence_; }
    const std::optional<Store::AppOffer>& offer() const { return offer_; }
    const std::optional<QString>& plainBrowser() const { return plainBrowser_; }

private:
    // Makes a card from a view of the toast folder with these properties.
    QQuickItem* make(const QString& file, const QVariantMap& properties);
    // Hosts the card in the window, sized, placed and shown, announces it and hides it later.
    void present(QQuickItem* card, double seconds, const QString& announce);
    void hideLater(double seconds);
    void listenForUndo(const QString& bundleID, std::function<void()> undo);
    // Takes or lets go of the undo key as the browser is in front or not.
    void checkFront();
    // The action as a card runs it: hide first (while this controller lives), then the action.
    std::function<void()> wrapped(std::function<void()> action);
    // Runs close when the card's signal is emitted.
    void relay(QQuickItem* card, const char* signal, std::function<void()> run);
    void ensureWindow();
    // Lets go of the card, its window and the engine (items before their window, the window before
    // its engine); the next card makes them again.
    void release();
    void fit();
    void forget();
    bool drawsMargin();

    const Desktop desktop_;
    WindowTraits traits_{WindowTraits::floatingLevel,
                         WindowTraits::canJoinAllSpaces | WindowTraits::transient | WindowTraits::fullScreenAuxiliary,
                         WindowTraits::SharingType::readOnly, true};
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QPointer<QQuickItem> card_;
    std::unique_ptr<X11Display> display_;

    // Bumped to cancel a pending hide.
    quint64 hideGeneration_ = 0;
    std::unique_ptr<HotKey> undoKey_;
    std::unique_ptr<HotKey> focusKey_;
    QMetaObject::Connection watcher_;
    QString undoBrowser_;
    std::function<void()> undoAction_;

    std::optional<Announcement> announced_;
    std::optional<Choice> choice_;
    QString why_;
    std::optional<Source> source_;
    std::function<void()> undo_;
    std::optional<Store::KeptNotice> kept_;
    std::function<void()> silence_;
    std::optional<Store::AppOffer> offer_;
    std::optional<QString> plainBrowser_;
};
