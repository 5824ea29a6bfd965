#pragma once

#include "Interface/Models/ChoiceValue.h"
#include "Interface/Models/StoreModel.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QKeyEvent;

// The picker's keys, read before any item sees them: while listening, an application-wide event
// filter (the monitor, held by a token) acts on key presses sent to the dialog's window while the
// store picks a link; every other window and mode is left alone, and so is a key with Ctrl, Alt
// or Meta. Digits 1 to 9 open that card when it exists, Return and Enter open the highlighted
// card, the arrows move the highlight (left and right wrapping, up and down by a row of three),
// Esc cancels; Tab, Shift+Tab and Space go on to the picker's own controls, and every other key
// (a digit without a card, 0, a letter) is swallowed. The store is read afresh at every key. Main
// thread only.
class PickerKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(StoreModel* store READ store WRITE setStore NOTIFY storeChanged)
    // Keys count only in this item's window.
    Q_PROPERTY(QQuickItem* dialog READ dialog WRITE setDialog NOTIFY dialogChanged)
    Q_PROPERTY(bool listening READ listening NOTIFY listeningChanged)

public:
    explicit PickerKeys(QObject* parent = nullptr) : QObject(parent) {}

    StoreModel* store() const { return store_; }
    void setStore(StoreModel* store);
    QQuickItem* dialog() const { return dialog_; }
    void setDialog(QQuickItem* dialog);
    bool listening() const { return monitor_ != nullptr; }

    // Installs the monitor (once).
    Q_INVOKABLE void listen();
    // Removes it; keys reach the window as usual again.
    Q_INVOKABLE void drop();

    // The card a key opens, 1 to 9, by the key's place on the keyboard: the X key codes of the
    // main row's digits (10 to 18), so Shift or any layout gives the same card; an event without
    // a key code (a synthetic one) by its unshifted digit. The keypad's digits open none.
    static std::optional<int> cardNumber(const QKeyEvent& event);

signals:
    void storeChanged();
    void dialogChanged();
    void listeningChanged();
    // A card was picked.
    void open(const ChoiceValue& choice);
    // The pick was cancelled.
    void dismiss();

private:
    class Monitor;
    // Whether the key was used (consumed).
    bool handle(QObject* target, QKeyEvent& event);

    QPointer<StoreModel> store_;
    QPointer<QQuickItem> dialog_;
    // A child: it goes with the picker at the latest.
    QPointer<QObject> monitor_;
};
