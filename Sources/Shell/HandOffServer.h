#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <sys/types.h>
#include <thread>
#include <vector>

// The running application's end of "application.sock": a later start of the program sends one
// line, {"open":[links…]} or {"show":true}, and gets {"ok":true} once it is taken. The sender of
// the links is the parent of the connecting process (the peer's process from the system, its
// parent read while it waits for the answer), never a number the message carries. Only peers of
// this user are served.
//
// The socket is served on a thread of its own, so a start is answered even while the main thread
// is busy (starting up, refreshing): a request is handed to the main thread's event loop, and the
// start is answered once the links are taken there, or after takeWaitMs while it is busy; they are
// taken when it is free, never lost. Taken while the start still waits, its parents are still
// running when the links are credited to them.
class HandOffServer : public QObject {
    Q_OBJECT
public:
    using Open = std::function<void(const QStringList& links, std::optional<qint32> sender)>;
    using Show = std::function<void()>;

    // At most this many starts are heard at once; one more is closed at once.
    static constexpr int maxClients = 16;
    // A start that has not sent its whole line by then is let go.
    static constexpr int requestSeconds = 5;
    // How long a start's answer waits for its links to be taken on the main thread; well inside
    // the start's own wait (RunningCopy::handOffWait).
    static constexpr int takeWaitMs = 1000;

    // Serves listener, bound at path (RunningCopy::listen), and takes it over: the socket closes,
    // and its file goes while it is still the one bound, when the server goes. Starts are
    // answered from now on; what they ask waits, in order, until serve gives its takers.
    HandOffServer(int listener, QString path);
    // The same, served at once.
    HandOffServer(int listener, QString path, Open open, Show show);
    ~HandOffServer() override;
    HandOffServer(const HandOffServer&) = delete;
    HandOffServer& operator=(const HandOffServer&) = delete;

    // Who takes the requests, on the main thread; the requests that waited are taken first.
    void serve(Open open, Show show);

    // The user and process of a connected peer; none when the system does not say. Tests put
    // another in its place; an empty function puts the system's answer back.
    using Peer = std::function<std::optional<ucred>(int fd)>;
    static void setPeerForTesting(Peer peer = {});

private:
    struct Request {
        quint64 id = 0;
        std::optional<QStringList> links;   // none: a show
        std::optional<qint32> sender;
    };
    struct Connection;

    // On the server's thread.
    void run();
    // Takes the waiting connections; false when accepting failed for want of resources.
    bool accept(std::vector<Connection>& connections);
    // False when the connection is done with: answered, refused or gone.
    bool read(Connection& connection);

    // On the main thread.
    void arrived(const Request& request);
    void take(const Request& request);

    int listener_;
    QString path_;
    dev_t device_ = 0;   // the bound socket file, so that only it is removed
    ino_t inode_ = 0;
    int wake_ = -1;   // an eventfd: the main thread took a request, or the server goes
    Open open_;
    Show show_;
    std::vector<Request> waiting_;   // arrived before serve

    std::mutex lock_;
    std::set<quint64> taken_;   // guarded by lock_
    bool stopping_ = false;     // guarded by lock_
    quint64 lastId_ = 0;        // the server's thread's alone
    std::thread thread_;
};
