#pragma once

#include "Interface/WindowTraits.h"

#include <QQuickWindow>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QQmlEngine;
class X11Display;

// The floating panel: a frameless window with rounded corners around the panel's root view. It
// opens below the menu-bar icon or near the top of the screen under the pointer, takes the
// keyboard without bringing the application to the front, and goes away when it loses the
// keyboard or on Escape. On X11 it is an override-redirect window holding a keyboard grab, so
// that the window manager neither decorates it nor changes the active window; a click into
// another window takes the focus and hides it as losing the keyboard does. Elsewhere (Wayland,
// offscreen) it is a frameless tool window that hides when it is deactivated. While it asks about
// a link (the picker), losing the keyboard never hides it: the link stays offered until the user
// picks or cancels, and a window of this application that takes the keyboard gives it back.
//
// One panel lives as long as the application; main thread only.
class Panel : public QQuickWindow {
    Q_OBJECT
public:
    // What the panel asks of the application; a question left empty answers no.
    struct Questions {
        // Whether the panel asks about a link now: it then stays in front when it loses the
        // keyboard.
        std::function<bool()> asking{};
        // Whether a key press is the panel's own shortcut. While the panel shows it holds the
        // keyboard, so the press reaches it rather than the global key: it hides the panel.
        std::function<bool(const QKeyEvent&)> isHotKey{};
    };

    // Wraps content (the root view, made by engine) in the panel's frame; the panel takes the
    // content over. 640 × 480 until the content asks for a size of its own.
    Panel(QQmlEngine& engine, QQuickItem* content, Questions questions);
    Panel(QQmlEngine& engine, QQuickItem* content);
    ~Panel() override;

    // Sizes the panel to the content's implicit size (kept when its width is 0), places it below
    // the button, a rectangle in global coordinates, or without one near the top of the screen
    // under the pointer, and shows it with the keyboard. A visible panel is placed again, and
    // follows the content's implicit size while it shows.
    void show(std::optional<QRect> below = std::nullopt);
    // Hides the panel; says closed when it was visible.
    void orderOut();
    // The panel took the keyboard: back to the floating level.
    void becomeKey();
    // The panel lost the keyboard: a sticky panel drops to the normal level and stays, any other
    // is hidden.
    void resignKey();
    // Escape, the standard cancel key: hides the panel.
    void cancelOperation();

    // Keeps the panel on screen when it loses the keyboard (the self-test sets it).
    bool sticky = false;

    const WindowTraits& traits() const { return traits_; }
    void setSharingType(WindowTraits::SharingType type) { traits_.sharingType = type; }

    QQuickItem* content() const { return content_; }

signals:
    // Each time a visible panel is hidden.
    void closed();

protected:
    void exposeEvent(QExposeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setLevel(int level);
    bool isAsking() const { return questions_.asking && questions_.asking(); }
    // Takes the content's implicit size, unless its width is 0.
    void fit();
    // Asks for the keyboard; on X11 also through a connection of our own, stamped with the
    // server's time, so that the window manager focusing a window of ours a moment earlier (setup
    // appearing at the first launch) does not win.
    void takeKeyboard();

    const Questions questions_;
    const bool x11_;
    std::unique_ptr<X11Display> display_;
    // Shown, and not yet holding the keyboard.
    bool wantsKeyboard_ = false;
    QQuickItem* frame_ = nullptr;
    QQuickItem* content_ = nullptr;
    WindowTraits traits_;
};
