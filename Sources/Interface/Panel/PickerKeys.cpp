#include "Interface/Panel/PickerKeys.h"

#include "Interface/Panel/PanelGeometry.h"
#include "Store/Store.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <climits>

// The token: an event filter on the application while it lives. It keeps only a guarded pointer
// to its owner, so a key that ends the pick (and with it the owner) finds nothing to call.
class PickerKeys::Monitor : public QObject {
public:
    explicit Monitor(PickerKeys* owner) : QObject(owner), owner_(owner) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !owner_)
            return false;
        return owner_->handle(target, *static_cast<QKeyEvent*>(event));
    }

private:
    QPointer<PickerKeys> owner_;
};

void PickerKeys::setStore(StoreModel* store) {
    if (store == store_)
        return;
    store_ = store;
    emit storeChanged();
}

void PickerKeys::setDialog(QQuickItem* dialog) {
    if (dialog == dialog_)
        return;
    dialog_ = dialog;
    emit dialogChanged();
}

void PickerKeys::listen() {
    if (monitor_)
        return;
    monitor_ = new Monitor(this);
    emit listeningChanged();
}

void PickerKeys::drop() {
    if (!monitor_)
        return;
    // Out of the application's filters at once; deleted once the key it may be handling is done.
    QCoreApplication::instance()->removeEventFilter(monitor_);
    monitor_->deleteLater();
    monitor_ = nullptr;
    emit listeningChanged();
}

std::optional<int> PickerKeys::cardNumber(const QKeyEvent& event) {
    // The X key codes of the digit row, 1 to 9: evdev's KEY_1 to KEY_9 (2 to 10) plus 8.
    static const std::array<quint32, 9> digitKeys = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    if (const quint32 code = event.nativeScanCode()) {
        for (size_t at = 0; at < digitKeys.size(); ++at) {
            if (digitKeys[at] == code)
                return int(at) + 1;
        }
        return std::nullopt;
    }
    if (event.modifiers() & Qt::KeypadModifier)
        return std::nullopt;
    if (event.key() >= Qt::Key_1 && event.key() <= Qt::Key_9)
        return event.key() - Qt::Key_0;
    return std::nullopt;
}

bool PickerKeys::handle(QObject* target, QKeyEvent& event) {
    // The window sees a key before its items: only that delivery counts, once.
    if (!store_ || !dialog_ || !dialog_->window() || target != dialog_->window())
        return false;
    const Store& store = store_->store();
    if (!std::holds_alternative<Modes::Pick>(store.mode()))
        return false;
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QList<Choice>& choices = store.choices();
    const qint64 n = choices.size();
    const qint64 s = store.selection();
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (s >= 0 && s < n)
            emit open(ChoiceValue(choices[qsizetype(s)]));
        return true;
    case Qt::Key_Escape:
        emit dismiss();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (n > 0)
            store_->store().setSelection(
                Selection::moved(int(s), event.key() == Qt::Key_Left ? -1 : 1, int(std::min<qint64>(n, INT_MAX))));
        return true;
    case Qt::Key_Down:
        if (s + PanelGeometry::pickerColumns < n)
            store_->store().setSelection(int(s + PanelGeometry::pickerColumns));
        return true;
    case Qt::Key_Up:
        if (s >= PanelGeometry::pickerColumns)
            store_->store().setSelection(int(s - PanelGeometry::pickerColumns));
        return true;
    default:
        break;
    }
    if (const std::optional<int> card = cardNumber(event); card && *card <= n) {
        emit open(ChoiceValue(choices[*card - 1]));
        return true;
    }
    // Tab and Space move between and press the picker's own controls. Every other key is the
    // picker's and goes nowhere: typed into the panel hidden behind it, it would end the pick.
    return event.key() != Qt::Key_Tab && event.key() != Qt::Key_Backtab && event.key() != Qt::Key_Space;
}
