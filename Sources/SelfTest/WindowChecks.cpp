#include "Interface/WindowTraits.h"
#include "Platform/Activation.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "Shell/Panel.h"
#include "Shell/Toast.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <optional>

namespace SelfTest {
namespace {

// Shown over another app's full-screen space: on every space, beside a full-screen window, at
// the floating level or above, and without taking the focus from that app.
bool overFullScreen(const WindowTraits& traits) {
    const int wanted = WindowTraits::canJoinAllSpaces | WindowTraits::fullScreenAuxiliary;
    return (traits.collectionBehavior & wanted) == wanted && traits.level >= WindowTraits::floatingLevel
        && traits.nonActivating;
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

void frontAppCheck(Panel& panel) {
    const std::optional<Activation::App> before = Activation::frontmost();
    panel.show();
    panel.setFramePosition(QPoint(-20000, -20000));
    wait(0.2);
    const std::optional<Activation::App> now = Activation::frontmost();
    check(QStringLiteral("showing the panel keeps your app in front"),
          QGuiApplication::focusWindow() == &panel && (before ? now && now->pid == before->pid : !now), [] {
              const std::optional<Activation::App> front = Activation::frontmost();
              return QStringLiteral("front ") + (front && !front->name.isEmpty() ? front->name : QStringLiteral("?"));
          });
}

void windowChecks(Run& run) {
    Store& store = *run.store;
    Panel& panel = *run.panel;

    check(QStringLiteral("panel shows over full-screen apps"),
          overFullScreen(panel.traits()) && !panel.traits().hidesOnDeactivate);

    if (const std::optional<Choice> choice = toastChoice(store)) {
        Toast toast;
        toast.show(*choice, QString(), std::nullopt, [] {});
        QQuickWindow* window = toast.window();
        if (window)
            park(*window);
        toast.hovering(true);
        wait(4.4);
        check(QStringLiteral("the toast stays while the pointer is on it"), toast.visible());
        if (window)
            audit(*window, QStringLiteral("notice"));
        toast.hovering(false);
        wait(1.8);
        check(QStringLiteral("…and goes once it leaves"), !toast.visible());

        toast.show(*choice, QString(), std::nullopt, [] {});
        window = toast.window();
        if (window) {
            park(*window);
            wait(0.2);
            click(*window, 48, 148);
        }
        check(QStringLiteral("a click on the toast dismisses it"), !toast.visible());
    }

    {
        const Toast toast;
        check(QStringLiteral("toast shows over full-screen apps"), overFullScreen(toast.traits()));
    }

    frontAppCheck(panel);
    check(QStringLiteral("panel sized to home"),
          panel.frameGeometry().width() >= 600 && panel.frameGeometry().height() >= 400,
          [&] { return describe(QSizeF(panel.frameGeometry().size())); });
}

}
