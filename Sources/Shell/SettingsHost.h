#pragma once

#include "Interface/Settings/SettingsWindow.h"
#include "Shell/AppDelegate.h"

#include <QPointer>

// The settings window as the delegate holds it: made at a tab, let go with deleteLater when the
// delegate drops it.
class SettingsHost final : public AppDelegate::Window {
public:
    // The window's model is handed the facilities before its view is made.
    SettingsHost(SettingsModel::Facilities facilities, Store& store, Prefs& prefs, std::function<void()> hotKeyChanged,
                 const QString& start, std::function<void(AppDelegate::Window*)> closed);
    ~SettingsHost() override;

    // The delegate's settings maker.
    static std::unique_ptr<AppDelegate::Window> make(SettingsModel::Facilities facilities, Store& store, Prefs& prefs,
                                                     std::function<void()> hotKeyChanged, const QString& start,
                                                     std::function<void(AppDelegate::Window*)> closed);

    bool isVisible() const override;
    void place(std::optional<QRect> over) override;
    void present() override;
    void close() override;
    // The window order moves the settings window with the others.
    QWindow* qWindow() const override { return window_; }

    SettingsWindow* window() const { return window_; }

private:
    QPointer<SettingsWindow> window_;
    QMetaObject::Connection closedConnection_;
};
