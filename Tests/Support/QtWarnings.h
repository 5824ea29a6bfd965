#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Every warning, critical and fatal message Qt logs while it lives, a QML warning among them (it
// goes to the log as well as to the engine). What was logged stays readable after it goes.
class QtWarnings {
public:
    QtWarnings() {
        list().clear();
        previous_ = qInstallMessageHandler(&QtWarnings::handle);
    }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    static QStringList& list() {
        static QStringList logged;
        return logged;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            list().append(message);
    }
    QtMessageHandler previous_;
};
