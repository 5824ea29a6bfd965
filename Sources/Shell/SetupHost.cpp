#include "Shell/SetupHost.h"

#include "Shell/HotKey.h"

namespace {

SetupModel::Facilities facilities(bool simulated) {
    SetupModel::Facilities system = SetupModel::Facilities::system();
    system.simulated = simulated;
    return system;
}

}

SetupHost::SetupHost(bool simulated, Store& store, Prefs& prefs, std::function<void()> hotKeyChanged,
                     std::function<void(bool settingsNext)> ended)
    : window_(new SetupWindow(std::make_unique<SetupModel>(store, prefs, facilities(simulated)))) {
    QObject::connect(window_, &SetupWindow::hotKeyChanged, window_, std::move(hotKeyChanged));
    QObject::connect(window_, &SetupWindow::ended, window_, std::move(ended));
    // The choices page's shortcut row names what stands in its way.
    window_->model().setHotKeyProblem(
        [](quint32 keyCode, quint32 modifiers) { return HotKey::problem(keyCode, modifiers); });
}

SetupHost::~SetupHost() {
    if (!window_)
        return;
    // A window the user closed goes on a later turn: its own callback may be what dropped it.
    if (window_->isClosed()) {
        window_->deleteLater();
        return;
    }
    // The delegate lets go of an open window only when the application quits, after the event
    // loop ended: setup resumes at its page next time, and the window goes now, as no later turn
    // comes.
    window_->quitting();
    delete window_.data();
}

std::unique_ptr<AppDelegate::Window> SetupHost::make(bool simulated, Store& store, Prefs& prefs,
                                                     std::function<void()> hotKeyChanged,
                                                     std::function<void(bool settingsNext)> ended) {
    return std::make_unique<SetupHost>(simulated, store, prefs, std::move(hotKeyChanged), std::move(ended));
}

bool SetupHost::isVisible() const {
    return window_ && window_->isVisible();
}

void SetupHost::place(std::optional<QRect>) {
}

void SetupHost::present() {
    // A closed window is never shown again; the next request makes a new one.
    if (!window_ || window_->isClosed())
        return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void SetupHost::close() {
    if (window_)
        window_->close();
}
