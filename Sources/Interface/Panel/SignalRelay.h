#pragma once

#include <QMetaMethod>
#include <QObject>

#include <functional>

// Runs a function each time an object's signal without arguments is emitted, a signal known only
// by name (one a QML file declares); a child of that object, so it lives as long as it does.
class SignalRelay : public QObject {
    Q_OBJECT
public:
    SignalRelay(QObject* sender, const char* signal, std::function<void()> run)
        : QObject(sender), run_(std::move(run)) {
        const QMetaObject* type = sender->metaObject();
        const QMetaMethod emitted = type->method(type->indexOfSignal(signal));
        connect(sender, emitted, this, metaObject()->method(metaObject()->indexOfSlot("fire()")));
    }

public slots:
    void fire() {
        if (run_)
            run_();
    }

private:
    std::function<void()> run_;
};
