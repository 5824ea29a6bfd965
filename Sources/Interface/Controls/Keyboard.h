#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The keyboard's modifier keys at the moment of asking, not those of the event being handled: an
// action that opens a link reads Shift as it runs. Main thread only.
namespace Keyboard {

// Whether Shift is held now (the offscreen platform reports no modifiers).
bool shiftHeld();

// Answers shiftHeld with the function (none: the system's again).
void setShiftHeldForTesting(std::function<bool()> held = {});

}

// The same for the views: the QML singleton Keyboard.
class KeyboardObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Keyboard)
    QML_SINGLETON
public:
    explicit KeyboardObject(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE bool shiftHeld() const { return Keyboard::shiftHeld(); }
};
