#include "Platform/Activation.h"
#include "Platform/MainQueue.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"
#include "Shell/Toast.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <optional>

namespace SelfTest {
namespace {

// What "over another app's full-screen window" comes to on this desktop, read from the window the
// platform gets: it stays above other windows (a window manager keeps such a window over a
// full-screen one) and, for a notice, never takes the keyboard. Spaces are the desktop's own.
QString overFullScreenProblem(const QWindow& window, bool takesKeyboard) {
    QStringList missing;
    if (!window.flags().testFlag(Qt::WindowStaysOnTopHint))
        missing.append(QStringLiteral("does not stay on top"));
    if (!takesKeyboard && !window.flags().testFlag(Qt::WindowDoesNotAcceptFocus))
        missing.append(QStringLiteral("takes the keyboard"));
    return missing.join(QStringLiteral(", "));
}

// The choice the notices show: the first one listed, else the first profile with GitHub.
std::optional<Choice> toastChoice(const Store& store) {
    if (!store.choices().isEmpty())
        return store.choices().first();
    if (store.profiles().empty())
        return std::nullopt;
    return Choice::of(store.profiles().front(), QStringLiteral("https://github.com"), QString());
}

}

void overFullScreenCheck(const QString& name, const QWindow& window, bool takesKeyboard) {
    const QString problem = overFullScreenProblem(window, takesKeyboard);
    check(name
              + (takesKeyboard ? QStringLiteral(" (it stays above other windows)")
                               : QStringLiteral(" (it stays above other windows and never takes the keyboard)")),
          problem.isEmpty(), [=] { return problem; });
}

void frontAppCheck(Panel& panel) {
    const std::optional<Activation::App> before = Activation::frontmost();
    panel.show();
    panel.setFramePosition(QPoint(-20000, -20000));
    waitUntil([&] { return QGuiApplication::focusWindow() == &panel; }, 1);
    const std::optional<Activation::App> now = Activation::frontmost();
    // Without a desktop nothing says which app is in front: then only the keyboard is checked,
    // and the line says so.
    const QString what = before
        ? QString()
        : QStringLiteral(" (the panel took the keyboard; no desktop here says which app is in front)");
    check(QStringLiteral("showing the panel keeps your app in front") + what,
          QGuiApplication::focusWindow() == &panel && (!before || (now && now->pid == before->pid)), [&] {
              if (QGuiApplication::focusWindow() != &panel)
                  return QStringLiteral("the panel has not got the keyboard");
              const std::optional<Activation::App> front = Activation::frontmost();
              return QStringLiteral("front ") + (front && !front->name.isEmpty() ? front->name : QStringLiteral("?"));
          });
}

void windowChecks(Run& run) {
    Store& store = *run.store;
    Panel& panel = *run.panel;

    overFullScreenCheck(QStringLiteral("panel shows over full-screen apps"), panel, true);

    if (const std::optional<Choice> choice = toastChoice(store)) {
        Toast toast;
        QQuickWindow* window = nullptr;
        {
            // The toast's times run on the main queue: a clock of the check's own moves them past
            // the card's 4 s on screen and the 1.5 s after the pointer leaves, without sleeping.
            MainQueue::ManualQueue clock;
            toast.show(*choice, QString(), std::nullopt, [] {});
            window = toast.window();
            if (window)
                park(*window);
            toast.hovering(true);
            clock.advance(4.4);
            check(QStringLiteral("the toast stays while the pointer is on it"), window && toast.visible());
            if (window)
                audit(*window, QStringLiteral("notice"));
            toast.hovering(false);
            clock.advance(1.5);
            check(QStringLiteral("…and goes once it leaves"), !toast.visible());
            // What the rest of the program posted meanwhile runs before the real queue is back;
            // what is due later (the hidden window's release) goes with this clock.
            clock.drain();
        }

        toast.show(*choice, QString(), std::nullopt, [] {});
        window = toast.window();
        bool clicked = false;
        if (window) {
            park(*window);
            waitUntil([&] { return window->isExposed(); }, 1);
            // On the card's title, where no button takes the click.
            clicked = click(*window, QStringLiteral("title"));
            waitUntil([&] { return !toast.visible(); }, 2);
        }
        check(QStringLiteral("a click on the toast dismisses it"), window && clicked && !toast.visible(), [&] {
            if (!window)
                return QStringLiteral("no toast window to click");
            return clicked ? QStringLiteral("it still shows") : QStringLiteral("no title on the card to click");
        });

        // A toast of its own, as a new one comes up: the window it shows its first card in.
        Toast fresh;
        fresh.show(*choice, QString(), std::nullopt, [] {});
        if (QQuickWindow* shown = fresh.window())
            overFullScreenCheck(QStringLiteral("toast shows over full-screen apps"), *shown, false);
        else
            check(QStringLiteral("toast shows over full-screen apps"), false,
                  [] { return QStringLiteral("no window"); });
        fresh.hide();
    }

    frontAppCheck(panel);
    check(QStringLiteral("panel sized to home"),
          panel.frameGeometry().width() >= 600 && panel.frameGeometry().height() >= 400,
          [&] { return describe(QSizeF(panel.frameGeometry().size())); });
}

}
