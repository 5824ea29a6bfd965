#pragma once

#include "Bridge/Unix.h"
#include "BridgeServer/ExtensionClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

// The socket server's own thread: one event loop (epoll) over every served socket and every
// connection, all of them non-blocking, so that no peer (one that never reads, one that sends
// half a line) holds up another, and a connection costs its buffers, not a thread. It accepts,
// reads lines, and writes what a client could not take at once; what the lines mean is the
// bridge's business, on the main thread.
class SocketLoop {
public:
    using ClientPtr = std::shared_ptr<ExtensionClient>;

    // A message as it was read: its client and the moment its read came (seconds since 1970).
    struct Arrival {
        ClientPtr client;
        QJsonObject message;
        double arrived = 0;
    };
    // Called on the loop's thread with every message one turn of the loop read, in order; what
    // it sends there is written before the loop waits again.
    using Deliver = std::function<void(std::vector<Arrival> arrivals)>;

    // The name the loop's thread runs under.
    static constexpr const char* threadName = "bv-sockets";

    // Whether a connection is served at all, asked of each as it is accepted (the peer's user).
    using Admit = std::function<bool(int fd)>;

    // Serves at most maxConnections at once. Nothing runs until the first serve.
    SocketLoop(Deliver deliver, Admit admit, std::size_t maxConnections);
    // Stops the thread and closes every connection and every served socket.
    ~SocketLoop();
    SocketLoop(const SocketLoop&) = delete;
    SocketLoop& operator=(const SocketLoop&) = delete;

    // Serves a listening socket from now on (the loop takes it over); false, with the socket
    // closed, when no loop can be had. Any thread.
    bool serve(int listener, bool safari, const QString& path);

private:
    struct Listener {
        bool safari = false;
        QString path;
    };
    struct Connection {
        ClientPtr client;
        Unix::LineSplitter lines;
        bool watchingWrites = false;   // the peer took less than was kept: wait until it can take more
    };

    bool start();   // lock_ held
    void run();
    void accept(int listener);
    void adopt(int fd, bool safari);
    // Reads what one read gives; false when the connection ended.
    bool read(Connection& connection, std::vector<Arrival>& arrivals);
    void drop(int fd);
    // Any thread: the client of fd keeps bytes to write. One wake per turn of the loop.
    void askToFlush(int fd);
    void flush(int fd);
    // Writes for every client that asked since the last time.
    void flushAsked();
    // No descriptor is left to accept with: the waiting peer is told by a close, through the
    // spare descriptor kept for that; then accepting rests a little.
    void starve(int listener, int error);
    void arm(bool on);   // every listener's events on or off

    Deliver deliver_;
    Admit admit_;
    const std::size_t maxConnections_;
    std::mutex lock_;   // guards listeners_ and the start
    std::unordered_map<int, Listener> listeners_;
    int epoll_ = -1;
    int wake_ = -1;    // an event descriptor that ends the wait when the loop is to stop
    int spare_ = -1;   // kept open to be given up when descriptors run out
    std::atomic<bool> stopping_ = false;
    std::mutex flushLock_;   // guards toFlush_ and woken_
    std::vector<int> toFlush_;
    bool woken_ = false;
    std::thread thread_;

    // The loop's thread only.
    std::unordered_map<int, Connection> connections_;
    QByteArray buffer_;
    bool starved_ = false;   // said once per spell of running out
    bool full_ = false;      // said once per spell of too many connections
    bool resting_ = false;   // accepting waits until restEnds_
    std::chrono::steady_clock::time_point restEnds_;
};
