#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <xcb/xcb.h>

// An Xvfb server of a test's own on a free display (640 × 480), and a connection to it; not ready
// where Xvfb is not installed or does not start. The server ends when it goes.
class XvfbServer {
public:
    XvfbServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        server_.setProgram(xvfb);
        // The server picks a free display and writes its number on standard output.
        server_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("640x480x24")});
        server_.start();
        if (!server_.waitForStarted(10000))
            return;
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            return;
        display_ = u':' + QString::fromLatin1(number.trimmed());
        connection_ = xcb_connect(display_.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        ready_ = true;
    }
    ~XvfbServer() {
        if (connection_)
            xcb_disconnect(connection_);
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(10000))
                server_.kill();
            server_.waitForFinished(10000);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool ready() const { return ready_; }
    const QString& display() const { return display_; }
    xcb_connection_t* connection() const { return connection_; }
    quint32 root() const { return root_; }

private:
    QProcess server_;
    QString display_;
    xcb_connection_t* connection_ = nullptr;
    quint32 root_ = 0;
    bool ready_ = false;
};
