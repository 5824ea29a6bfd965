#include "Shell/SettingsHost.h"

#include "Interface/Settings/SettingsModel.h"
#include "Interface/Settings/SettingsWindow.h"
#include "Shell/HelperRow.h"
#include "Shell/HotKey.h"

namespace {

// The window's model with what the shell hands it, before any tab reads it.
std::unique_ptr<SettingsModel> handed(SettingsModel::Facilities facilities, Store& store, Prefs& prefs,
                                      std::function<void()> hotKeyChanged) {
    auto model = std::make_unique<SettingsModel>(store, prefs, std::move(hotKeyChanged));
    model->setFacilities(std::move(facilities));
    // The rows of the shortcuts name what stands in their way.
    model->setHotKeyProblem([](quint32 keyCode, quint32 modifiers) { return HotKey::problem(keyCode, modifiers); });
    // The helper's row is the last of the Links tab's "Chrome tabs".
    model->setHelper(new HelperRow(true, model.get()));
    return model;
}

}

SettingsHost::SettingsHost(SettingsModel::Facilities facilities, Store& store, Prefs& prefs,
                           std::function<void()> hotKeyChanged, const QString& start,
                           std::function<void(AppDelegate::Window*)> closed)
    : window_(new SettingsWindow(handed(std::move(facilities), store, prefs, std::move(hotKeyChanged)), start)) {
    closedConnection_ = QObject::connect(window_, &SettingsWindow::closed, [this, closed = std::move(closed)] {
        if (closed)
            closed(this);
    });
}

SettingsHost::~SettingsHost() {
    if (window_) {
        // The host's own close on its way out is not the user's: the delegate is not told.
        QObject::disconnect(closedConnection_);
        window_->close();
        window_->deleteLater();
    }
}

std::unique_ptr<AppDelegate::Window> SettingsHost::make(SettingsModel::Facilities facilities, Store& store,
                                                        Prefs& prefs, std::function<void()> hotKeyChanged,
                                                        const QString& start,
                                                        std::function<void(AppDelegate::Window*)> closed) {
    return std::make_unique<SettingsHost>(std::move(facilities), store, prefs, std::move(hotKeyChanged), start,
                                          std::move(closed));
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
