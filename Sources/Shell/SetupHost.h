#pragma once

#include "Interface/Setup/SetupWindow.h"
#include "Shell/AppDelegate.h"

#include <QPointer>

// The setup window as the delegate holds it: made centred on the screen, let go with deleteLater
// when the delegate drops it.
class SetupHost final : public AppDelegate::Window {
public:
    // Simulated: the browsers are the simulated world's.
    SetupHost(bool simulated, Store& store, Prefs& prefs, std::function<void()> hotKeyChanged,
              std::function<void(bool settingsNext)> ended);
    ~SetupHost() override;

    // The delegate's setup maker.
    static std::unique_ptr<AppDelegate::Window> make(bool simulated, Store& store, Prefs& prefs,
                                                     std::function<void()> hotKeyChanged,
                                                     std::function<void(bool settingsNext)> ended);

    bool isVisible() const override;
    // The window stays where it was made: centred on the screen.
    void place(std::optional<QRect> over) override;
    void present() override;
    void close() override;
    // The window order moves the setup window with the others.
    QWindow* qWindow() const override { return window_; }

    SetupWindow* window() const { return window_; }

private:
    QPointer<SetupWindow> window_;
};
