#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The program as a browser's native-messaging host: every frame of the extension goes to the
// running application's socket as a line, and every line of the application comes back as a
// frame. When the application cannot be reached the host answers hellos and route requests
// itself, so the extension always gets an answer.
namespace NativeHost {

// One frame's body as the host handles it.
struct Message {
    QByteArray line;                    // the object again as compact JSON, without a line feed
    bool hello = false;                 // it has "hello" (any value)
    QList<QJsonObject> madeUpAnswers;   // what it gets while no application answers
    // What it gets should the connection end before the application answered: the made-up
    // answer to the one kind of message the application answers it as (a hello or a route
    // request), none for a message the application answers not at all.
    std::optional<QJsonObject> owed;
};

// Nothing when the body is not a JSON object; such a frame is dropped without an answer.
std::optional<Message> message(const QByteArray& body);

// Reads the input until exactly count bytes came: fewer when it ends first; nothing on a read
// error or when no buffer of that size can be had.
std::optional<QByteArray> readFully(int fd, qsizetype count);

// The relay between one browser (frames on input and output) and the application's socket.
// One connection at a time, made when a message arrives and none is open; after each new
// connection the extension's last hello goes first, unless the message that made it is a hello,
// so the application knows the profile before the message that follows.
//
// Every hello and route request gets an answer: a message whose line is longer than the
// application reads (Unix::maxPending) is never sent and gets its made-up answer at once, and so
// do the messages still unanswered when a connection ends (the application refused it, quit, or
// dropped it).
class Relay {
public:
    Relay(int input, int output, QString socketPath);
    // Ends the connection and waits for its reader.
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Relays until the input ends or brings an unusable frame (cut short, or longer than
    // BrowserExtension::maxFrame).
    void serve();

private:
    bool forward(const Message& message);
    bool connectToApp();
    // Writes one line; what it owes is followed until the application answers it.
    bool send(const QByteArray& line, const std::optional<QJsonObject>& owed = std::nullopt);
    void readConnection(int fd);
    void writeFrame(const QByteArray& body);
    void settle(const QByteArray& line);

    // At most this many unanswered messages are kept per connection; later ones are not
    // followed (the extension's own wait still ends them).
    static constexpr qsizetype maxOwed = 4096;

    const int input_;
    const int output_;
    const QString socketPath_;
    std::optional<QByteArray> hello_;   // touched by serve() only

    std::mutex connection_;   // guards sock_, owed_, every write to sock_, and the closing of its descriptor
    int sock_ = -1;
    QList<QJsonObject> owed_;            // made-up answers of the messages sent on sock_ and not yet answered
    std::mutex out_;                     // one frame at a time on the output
    std::vector<std::thread> readers_;   // one per connection made; touched by serve() only
};

// The host's whole life: ignores the broken-pipe signal, relays standard input and output to
// BrowserExtension::socketPath(), and ends the process with status 0 when the input ends.
[[noreturn]] void run();

}
