#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

// A small HTTP/1.1 server on 127.0.0.1 for tests, one connection at a time, on its own thread
// from construction to destruction. A path without a route answers 404.
class LoopbackServer {
public:
    struct Response {
        Response(int code = 200, QByteArray content = {}) : status(code), body(std::move(content)) {}
        Response& delayed(std::chrono::milliseconds by) {
            delay = by;
            return *this;
        }
        Response& dropped() {
            dropConnection = true;
            return *this;
        }
        Response& redirecting(const QString& to) {
            location = to;
            return *this;
        }
        Response& withoutLength() {
            contentLength = false;
            return *this;
        }

        int status;
        QByteArray body;
        std::chrono::milliseconds delay{0};   // after the headers, before the body
        bool dropConnection = false;          // close right after the request, sending nothing
        std::optional<QString> location;      // a Location header, for redirects
        bool contentLength = true;            // false: the body simply runs until the close
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    void route(const QString& path, Response response);
    QString url(const QString& path) const;   // "http://127.0.0.1:PORT" + path
    int hits(const QString& path) const;      // requests received for the path so far
    // The request line and header lines of the last request for the path, CR LF between them.
    QByteArray lastHead(const QString& path) const;

private:
    void run();
    void serve(int client);
    bool waitReadable(int fd, int timeoutMs);
    bool pause(int client, std::chrono::milliseconds delay);

    int listener_ = -1;
    int wake_[2] = {-1, -1};   // written once by the destructor to end every wait
    int port_ = 0;
    mutable std::mutex lock_;
    QHash<QString, Response> routes_;
    QHash<QString, int> hits_;
    QHash<QString, QByteArray> heads_;
    std::thread thread_;
};

// A loopback port that refuses every connection: bound, never listening, held until destroyed.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    QString url(const QString& path) const;

private:
    int socket_ = -1;
    int port_ = 0;
};
