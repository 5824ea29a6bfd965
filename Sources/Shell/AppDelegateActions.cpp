#include "Shell/AppDelegate.h"

#include "Diagnostics/Timing.h"
#include "Interface/Controls/Theme.h"
#include "Platform/Activation.h"
#include "Platform/MainQueue.h"
#include "Shell/MenuBarIcon.h"
#include "Shell/Panel.h"
#include "Shell/SettingsHost.h"
#include "Shell/SetupHost.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace {

// A window let go on a later turn of the main queue: it may be the one whose callback runs.
void dropLater(std::unique_ptr<AppDelegate::Window> window) {
    if (!window)
        return;
    std::shared_ptr<AppDelegate::Window> gone(std::move(window));
    MainQueue::post([gone] {});
}

}

double AppDelegate::ownActivationAt() {
    return Activation::ownActivationAt();
}

bool AppDelegate::applicationShouldHandleReopen() {
    if (!panel_->isVisible())
        presentHome(std::nullopt);
    return false;
}

void AppDelegate::toggleFromMenuBar(QSystemTrayIcon::ActivationReason reason, Qt::KeyboardModifiers modifiers) {
    const bool menu = reason == QSystemTrayIcon::Context
        || (reason == QSystemTrayIcon::Trigger && modifiers.testFlag(Qt::ControlModifier));
    if (!menu) {
        if (reason == QSystemTrayIcon::Trigger)
            toggle(statusItemRect());
        return;
    }
    panel_->orderOut();
    // Made afresh each time, so that its lines match the settings of this moment; never left on
    // the icon, so the next plain click reaches the panel again.
    delete statusMenu_.data();
    auto* popup = new QMenu;
    popup->setAccessibleName(MenuBarIcon::description);
    popup->setPalette(StatusMenu::palette(Theme::appearance().dark));
    StatusMenu::fill(*popup, StatusMenu::make(*prefs_), *this);
    connect(popup, &QMenu::aboutToHide, popup, &QObject::deleteLater);
    // A line chosen without a click (an assistive application's action) closes the menu too.
    connect(popup, &QMenu::triggered, popup, &QMenu::hide);
    statusMenu_ = popup;
    const auto below = statusItemRect();
    popup->popup(below ? below->bottomLeft() : QCursor::pos());
}

void AppDelegate::menuToggleRouting() {
    prefs_->setRoutingOff(!prefs_->routingOff());
}

void AppDelegate::menuOpenPanel() {
    toggle(statusItemRect());
}

void AppDelegate::menuOpenSettings() {
    showSettings(std::nullopt);
}

void AppDelegate::toggle(std::optional<QRect> below) {
    if (panel_->isVisible()) {
        panel_->orderOut();
        return;
    }
    presentHome(below);
}

void AppDelegate::presentPanel(std::optional<QRect> below) {
    toast_.hide();
    store().refresh(30, Store::Priority::userInitiated);
    // Here the panel takes the keyboard by activating a window of ours: that is our own doing,
    // and must not move the setup or settings window out of the way as if the system had.
    Activation::noteOwnActivation();
    panel_->show(below);
}

void AppDelegate::presentHome(std::optional<QRect> below) {
    store().showHome();
    presentPanel(below);
}

std::optional<QRect> AppDelegate::statusItemRect() const {
    const QRect place = statusItem_ ? statusItem_->geometry() : QRect();
    if (!place.isValid() || place.isEmpty())
        return std::nullopt;
    return place;
}

void AppDelegate::showSettings(const std::optional<QString>& tab) {
    Timing::line(QStringLiteral("order: Settings shown"));
    std::optional<QRect> anchor;
    const QRect frame = panel_->frameGeometry();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(frame))
            anchor = frame;
    }
    panel_->orderOut();
    // A named tab opens in a fresh window.
    if (tab && settingsWindow_) {
        std::unique_ptr<Window> old = std::move(settingsWindow_);
        old->close();
        dropLater(std::move(old));
    }
    if (!settingsWindow_) {
        const QPointer<AppDelegate> self(this);
        const AppDelegate::WindowMakers::Settings make = options_.windows.settings
            ? options_.windows.settings
            : [facilities = settingsFacilities()](auto&&... made) { return SettingsHost::make(facilities, made...); };
        settingsWindow_ = make(
            store(), *prefs_,
            [self] {
                if (self)
                    self->registerHotKey();
            },
            tab.value_or(QStringLiteral("General")),
            [self](Window* closed) {
                if (self && closed && self->settingsWindow_.get() == closed)
                    dropLater(std::move(self->settingsWindow_));
            });
    }
    if (!settingsWindow_)
        return;
    if (!settingsWindow_->isVisible())
        settingsWindow_->place(anchor);
    Activation::noteOwnActivation();
    settingsWindow_->present();
}

void AppDelegate::showSetup() {
    panel_->orderOut();
    if (std::unique_ptr<Window> old = std::move(settingsWindow_)) {
        old->close();
        dropLater(std::move(old));
    }
    if (!setupWindow_) {
        const QPointer<AppDelegate> self(this);
        const AppDelegate::WindowMakers::Setup make = options_.windows.setup
            ? options_.windows.setup
            : [simulated = options_.simulated](auto&&... made) { return SetupHost::make(simulated, made...); };
        setupWindow_ = make(
            store(), *prefs_,
            [self] {
                if (self)
                    self->registerHotKey();
            },
            [self](bool settingsNext) {
                if (self)
                    self->setupEnded(settingsNext);
            });
    }
    if (!setupWindow_)
        return;
    Activation::noteOwnActivation();
    setupWindow_->present();
}

void AppDelegate::setupEnded(bool settingsNext) {
    dropLater(std::move(setupWindow_));
    prefs_->setFirstRunDone(true);
    store().refresh(0, Store::Priority::userInitiated);
    store().showHome();
    if (settingsNext)
        showSettings(std::nullopt);
    else
        presentPanel(std::nullopt);
}
