#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

// The running application's end of "application.sock": a later start of the program sends one
// line, {"open":[links…]} or {"show":true}, and gets {"ok":true} once it is taken. The sender of
// the links is the parent of the connecting process (the peer's process from the system, its
// parent read while it waits for the answer), never a number the message carries. Only peers of
// this user are served. Everything runs on the main thread's event loop.
class HandOffServer : public QObject {
    Q_OBJECT
public:
    using Open = std::function<void(const QStringList& links, std::optional<qint32> sender)>;
    using Show = std::function<void()>;

    // At most this many starts are heard at once; one more is closed at once.
    static constexpr int maxClients = 16;
    // A start that has not sent its whole line by then is let go.
    static constexpr int requestSeconds = 5;

    // Serves listener, bound at path (RunningCopy::listen), and takes it over: the socket closes,
    // and its file goes while it is still the one bound, when the server goes.
    HandOffServer(int listener, QString path, Open open, Show show);
    ~HandOffServer() override;
    HandOffServer(const HandOffServer&) = delete;
    HandOffServer& operator=(const HandOffServer&) = delete;

    // The user and process of a connected peer; none when the system does not say. Tests put
    // another in its place; an empty function puts the system's answer back.
    using Peer = std::function<std::optional<ucred>(int fd)>;
    static void setPeerForTesting(Peer peer = {});

private:
    struct Connection;
    void accept();
    void read(Connection* connection);
    void drop(Connection* connection);
    void take(Connection* connection, const QByteArray& line);

    int listener_;
    QString path_;
    dev_t device_ = 0;   // the bound socket file, so that only it is removed
    ino_t inode_ = 0;
    Open open_;
    Show show_;
    QSocketNotifier* acceptor_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;
};
