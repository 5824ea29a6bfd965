#include "Shell/SettingsHost.h"

#include "Interface/Settings/SettingsModel.h"
#include "Interface/Settings/SettingsWindow.h"
#include "Shell/HelperRow.h"
#include "Shell/HotKey.h"

SettingsHost::SettingsHost(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged, const QString& start,
                           std::function<void(AppDelegate::Window*)> closed)
    : window_(new SettingsWindow(store, prefs, std::move(hotKeyChanged), start)) {
    // The rows of the shortcuts name what stands in their way.
    window_->model().setHotKeyProblem(
        [](quint32 keyCode, quint32 modifiers) { return HotKey::problem(keyCode, modifiers); });
    // The helper's row is the last of the Links tab's "Chrome tabs".
    window_->model().setHelper(new HelperRow(true, &window_->model()));
    window_->closed = [this, closed = std::move(closed)](SettingsWindow*) {
        if (closed)
            closed(this);
    };
}

SettingsHost::~SettingsHost() {
    if (window_) {
        window_->closed = nullptr;
        window_->close();
        window_->deleteLater();
    }
}

std::unique_ptr<AppDelegate::Window> SettingsHost::make(Store& store, Prefs& prefs, std::function<void()> hotKeyChanged,
                                                        const QString& start,
                                                        std::function<void(AppDelegate::Window*)> closed) {
    return std::make_unique<SettingsHost>(store, prefs, std::move(hotKeyChanged), start, std::move(closed));
}

bool SettingsHost::isVisible() const {
    return window_ && window_->isVisible();
}

void SettingsHost::place(std::optional<QRect> over) {
    if (window_)
        window_->place(over);
}

void SettingsHost::present() {
    // A closed window is never shown again; the next request makes a new one.
    if (!window_ || window_->isClosed())
        return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void SettingsHost::close() {
    if (window_)
        window_->close();
}
