#pragma once

#include "Bridge/Unix.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <memory>
#include <optional>

// The two ends the bridge talks to, as tests play them: the application serving its socket
// (lines), and a browser extension behind native messaging (frames), each keeping what the
// extensions promise: a hello with a token of at least 20 letters, digits and "-" when it starts,
// numeric ids on route requests, replies matched by id.
//
// Every wait is guarded: a peer that never answers fails the test after a long grace instead of
// hanging it. No wait measures speed.

// One connection seen from the application's side: it reads the peer's lines and writes its own.
class LinePeer {
public:
    explicit LinePeer(int fd) : fd_(fd) {}
    ~LinePeer();
    LinePeer(const LinePeer&) = delete;
    LinePeer& operator=(const LinePeer&) = delete;

    // The next line as a message; nothing once the peer closed the connection (or sent no line
    // in the grace). A line that is not a JSON object is given as {"notJSON": the line}.
    std::optional<QJsonObject> next();
    void send(const QJsonObject& message);
    void sendBytes(const QByteArray& bytes);
    void close();

private:
    int fd_;
    Unix::LineSplitter lines_;
};

// A socket server at path, whose folder must be private; bound, 0600 and listening from
// construction until stop() or destruction (which also removes the file).
class FakeApplication {
public:
    explicit FakeApplication(QString path);
    ~FakeApplication();
    FakeApplication(const FakeApplication&) = delete;
    FakeApplication& operator=(const FakeApplication&) = delete;

    bool listening() const { return listener_ >= 0; }
    // The next connection; nothing when none came in the grace.
    std::unique_ptr<LinePeer> accept();
    // The next connection within waitMs milliseconds (0: one waiting already).
    std::unique_ptr<LinePeer> accept(int waitMs);
    // Closes the listening socket and removes its file: clients find nobody there.
    void stop();

private:
    QString path_;
    int listener_ = -1;
};

// A browser extension's side of native messaging: it writes frames to the host's input and
// reads the host's frames from its output. Owns neither descriptor.
class FakeExtension {
public:
    FakeExtension(int toHost, int fromHost) : toHost_(toHost), fromHost_(fromHost) {}

    void send(const QJsonObject& message);
    void sendBytes(const QByteArray& bytes);
    // The next frame's object; nothing at the end of the host's output (or in the grace).
    std::optional<QJsonObject> next();
    // The next frame's body as it came.
    std::optional<QByteArray> nextBody();

    static QJsonObject hello(const QString& token, const std::optional<QString>& firefox = std::nullopt,
                             const QString& version = QStringLiteral("0.2.0"));
    static QJsonObject route(const QJsonValue& id, const QString& link,
                             const QString& from = QStringLiteral("https://page.example/"));
    static QJsonObject handoff(const QString& link, const QString& page);

private:
    int toHost_;
    int fromHost_;
};

// Reads exactly count bytes from fd, waiting at most the grace for each; fewer at the end.
QByteArray readGuarded(int fd, qsizetype count);
