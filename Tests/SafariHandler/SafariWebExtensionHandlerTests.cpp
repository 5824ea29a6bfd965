#include "Base/Paths.h"
#include "Bridge/ExtensionSockets.h"
#include "Bridge/Protocol.h"
#include "Bridge/Unix.h"
#include "SafariHandler/SafariWebExtensionHandler.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

// The application's Safari socket for one exchange: takes one connection, keeps the line it
// receives, sends the scripted bytes (line by line, each after pace, when a pace is given) and
// closes.
class SafariSocket {
public:
    explicit SafariSocket(QByteArray script, std::chrono::milliseconds pace = std::chrono::milliseconds(0))
        : script_(std::move(script)), pace_(pace) {
        // The folder is asked for at construction, so the home in force at this moment decides
        // where the socket lies.
        const QString container = *SafariWebExtensionHandler::containerFolder();
        QDir().mkpath(container);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const Unix::SocketAddress address(container + "/extension.sock");
        EXPECT_TRUE(address);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
        // Listening starts before the thread does, so a request made right after the constructor
        // can connect even if serve has not reached accept yet.
        EXPECT_EQ(::listen(listener_, 1), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~SafariSocket() {
        // The thread uses the listener and the other members, so it has to end before they go.
        // Without a connection that takes up to the 10 s of the poll in serve.
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }

    // The line the handler sent, once the exchange is over.
    QJsonObject received() {
        if (thread_.joinable())
            thread_.join();
        // The join above comes first because serve fills received_ without a lock. The parsed
        // message is dereferenced unchecked, so this is only for exchanges in which the handler
        // sent a JSON line.
        return *Protocol::message(received_);
    }

private:
    void serve() {
        // A guard against a handler that never connects, not a measure of time.
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) != 1)
            return;
        const int client = ::accept(listener_, nullptr, nullptr);
        char byte = 0;
        // Reads up to the newline, which is not kept; a peer that closes early ends the loop as
        // well.
        while (::recv(client, &byte, 1, 0) == 1 && byte != '\n')
            received_ += byte;
        if (pace_.count() == 0) {
            Unix::sendAll(client, script_);
        } else {
            // split drops the newlines and each piece gets one back, so a paced script's last line
            // is complete even when the script does not end in one. Without a pace the bytes go
            // out exactly as written, which lets a test send a line that never ends.
            for (const QByteArray& line : script_.split('\n')) {
                std::this_thread::sleep_for(pace_);
                if (!Unix::sendAll(client, line + '\n'))
                    break;   // the handler gave up
            }
        }
        ::close(client);
    }

    QByteArray script_;
    std::chrono::milliseconds pace_;
    QByteArray received_;
    int listener_ = -1;
    std::thread thread_;
};

QJsonObject request(AppExtension::Context context) {
    SafariWebExtensionHandler::beginRequest(context);
    // The completion is looked at as soon as beginRequest returns, so the handler has to finish
    // the whole exchange within that call, with exactly one reply item.
    EXPECT_TRUE(context.completed());
    EXPECT_EQ(context.completed()->size(), 1u);
    return QJsonObject::fromVariantMap(context.completed()->front().userInfo.value(AppExtension::messageKey).toMap());
}

AppExtension::Context withMessage(const QJsonObject& message, const QVariant& profile) {
    return AppExtension::Context({AppExtension::Item{
        {{AppExtension::messageKey, message.toVariantMap()}, {AppExtension::profileKey, profile}}}});
}

}

TEST(SafariHandler, TheExchangeWaitsForTheRequestsWaitWithinLimits) {
    // The wait is in milliseconds: 2500 becomes 2 s and 500000 µs, and 20000 is cut to 10 s. A
    // missing, text, null, zero or negative wait falls back to 1.5 s. 1e-7 ms is less than a
    // microsecond and is raised to 1 µs, so that it does not turn into a zero.
    const struct {
        const char* message;
        qint64 seconds;
        qint64 microseconds;
    } cases[] = {
        {R"({})", 1, 500000},
        {R"({"wait": 2500})", 2, 500000},
        {R"({"wait": 20000})", 10, 0},
        {R"({"wait": "2500"})", 1, 500000},
        {R"({"wait": 250.5})", 0, 250500},
        {R"({"wait": 0})", 1, 500000},   // the system would take zero for no limit at all
        {R"({"wait": -3})", 1, 500000},
        {R"({"wait": null})", 1, 500000},
        {R"({"wait": 1e-7})", 0, 1},
    };
    for (const auto& c : cases) {
        const auto timeout = SafariWebExtensionHandler::receiveTimeout(json(c.message));
        EXPECT_EQ(timeout.seconds, c.seconds) << c.message;
        EXPECT_EQ(timeout.microseconds, c.microseconds) << c.message;
    }
}

TEST(SafariHandler, ALineAnswersAHelloWithAppOrARequestWithTheSameNumber) {
    // Numbers match by value, so 7.0 answers 7, but a text id matches nothing, not even the same
    // text. A hello is answered by a line that has app, whatever its value, or by its own number
    // if it carries one. A handoff without an id has nothing to match, so an app line does not
    // answer it.
    const struct {
        const char* message;
        const char* line;
        bool answers;
    } cases[] = {
        {R"({"id": 7, "route": "https://a.example/"})", R"({"id": 7.0, "moved": true})", true},
        {R"({"id": 7, "route": "https://a.example/"})", R"({"id": 7, "moved": false})", true},
        {R"({"id": 7, "route": "https://a.example/"})", R"({"id": 8, "moved": true})", false},
        {R"({"id": 7, "route": "https://a.example/"})", R"({"id": "7", "moved": true})", false},
        {R"({"id": 7, "route": "https://a.example/"})", R"({"app": true})", false},
        {R"({"id": "7", "route": "https://a.example/"})", R"({"id": "7", "moved": true})", false},
        {R"({"hello": 1})", R"({"app": true, "profile": null, "off": null})", true},
        {R"({"hello": 1})", R"({"app": false, "id": 3})", true},
        {R"({"hello": 1})", R"({"id": 3})", false},
        {R"({"hello": 1, "id": 3})", R"({"id": 3})", true},
        {R"({"handoff": "x://y", "page": "https://a.example/"})", R"({"app": true})", false},
    };
    for (const auto& c : cases) {
        const QJsonObject line = *Protocol::message(c.line);
        EXPECT_EQ(SafariWebExtensionHandler::answers(json(c.message), line), c.answers) << c.message << " " << c.line;
    }
}

TEST(SafariHandler, AloneAnswersAsAnAbsentApplication) {
    // A hello gets app false and loses its id; another request with an id gets that id back
    // unchanged, text or number, with moved false. With neither there is nothing to say, and the
    // answer is an empty object.
    const struct {
        const char* message;
        const char* answer;
    } cases[] = {
        {R"({"hello": 1})", R"({"app": false})"},
        {R"({"hello": 1, "id": 4})", R"({"app": false})"},
        {R"({"id": "x", "route": "https://a.example/"})", R"({"id": "x", "moved": false})"},
        {R"({"id": 7, "route": "https://a.example/"})", R"({"id": 7, "moved": false})"},
        {R"({"handoff": "x://y", "page": "https://a.example/"})", R"({})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafariWebExtensionHandler::alone(json(c.message)), json(c.answer)) << c.message;
}

TEST(SafariHandler, SkipsLinesThatDoNotAnswerTheRequest) {
    TestHome home;
    // The handler and the application work out the socket's path separately; if the two differed,
    // they would not meet.
    EXPECT_EQ(*SafariWebExtensionHandler::containerFolder() + "/extension.sock", BrowserExtension::safariSocketPath());
    // The match is the sixth line. The last one carries the same number with moved false, so a
    // handler that read on past the first match would show it in the answer.
    SafariSocket socket("not json\n\n[1]\n{\"id\":8,\"moved\":true}\n{\"id\":\"7\",\"moved\":true}\n"
                        "{\"id\":7.0,\"moved\":true,\"to\":\"Work\"}\n{\"id\":7,\"moved\":false}\n");
    const QUuid profile("{0a1b2c3d-0000-4000-8000-00000000000a}");
    const QJsonObject answer =
        request(withMessage(json(R"({"id": 7, "route": "https://a.example/", "safari": "spoofed"})"), profile));
    EXPECT_EQ(answer, json(R"({"id": 7, "moved": true, "to": "Work"})"));
    // The message's own safari value is replaced by the profile the browser gave, written as a
    // UUID in capitals without braces; a page cannot pass itself off as another profile.
    EXPECT_EQ(socket.received(),
              json(R"({"id": 7, "route": "https://a.example/", "safari": "0A1B2C3D-0000-4000-8000-00000000000A"})"));
}

// The app group's folder alone adds 31 characters; a home of 120 puts the socket's path far past
// what an address holds.
TEST(SafariHandler, ReachesTheApplicationFromALongHome) {
    TestHome home;
    QString longHome = home.path() + "/h";
    while (longHome.size() < 120)
        longHome += u'h';
    ASSERT_TRUE(QDir().mkpath(longHome));
    // Has to come before the SafariSocket, which binds in the folder the paths name when it is
    // constructed.
    Paths::setForTesting(longHome, home.cache());
    ASSERT_GT(BrowserExtension::safariSocketPath().toUtf8().size(), 150);
    SafariSocket socket("{\"id\":7,\"moved\":true}\n");
    EXPECT_EQ(request(withMessage(json(R"({"id": 7, "route": "https://a.example/"})"), "Work")),
              json(R"({"id": 7, "moved": true})"));
    EXPECT_EQ(socket.received(), json(R"({"id": 7, "route": "https://a.example/", "safari": "Work"})"));
}

TEST(SafariHandler, MakesUpTheAnswerWhenTheApplicationEndsWithoutOne) {
    TestHome home;
    // The script is all the application sends before it closes, and sent is the line it must have
    // received. A profile that is neither a UUID nor text, such as 5 or an empty variant, goes out
    // as an empty safari value.
    const struct {
        QByteArray script;
        const char* message;
        QVariant profile;
        const char* answer;
        const char* sent;
    } cases[] = {
        // A text id is never matched, even by an answer carrying the same text.
        {"{\"id\":\"x\",\"moved\":true}\n", R"({"id": "x", "route": "https://a.example/"})", "Work",
         R"({"id": "x", "moved": false})", R"({"id": "x", "route": "https://a.example/", "safari": "Work"})"},
        {"{\"id\":3}\n", R"({"hello": "t"})", QVariant(), R"({"app": false})", R"({"hello": "t", "safari": ""})"},
        // A line that never ends is given up past its limit.
        {QByteArray(Unix::maxPending + 1, 'x'), R"({"id": 1, "route": "https://a.example/"})", 5,
         R"({"id": 1, "moved": false})", R"({"id": 1, "route": "https://a.example/", "safari": ""})"},
    };
    for (const auto& c : cases) {
        SafariSocket socket(c.script);
        EXPECT_EQ(request(withMessage(json(c.message), c.profile)), json(c.answer)) << c.message;
        EXPECT_EQ(socket.received(), json(c.sent)) << c.message;
        // Closing a Unix socket leaves its file behind, and the next case could not bind to a path
        // that exists.
        QFile::remove(BrowserExtension::safariSocketPath());
    }

    // No input item: only the profile goes out, and nothing answers it.
    SafariSocket socket("{\"app\":true}\n");
    EXPECT_EQ(request(AppExtension::Context({std::nullopt})), QJsonObject());
    EXPECT_EQ(socket.received(), json(R"({"safari": ""})"));
}

TEST(SafariHandler, AnswersAtOnceWhenTheApplicationIsNotThere) {
    TestHome home;
    EXPECT_EQ(request(withMessage(json(R"({"hello": 1})"), "Work")), json(R"({"app": false})"));
    EXPECT_EQ(request(AppExtension::Context({})), QJsonObject());
    // A socket file of another kind is no application either.
    QDir().mkpath(*SafariWebExtensionHandler::containerFolder());
    home.write(".local/share/Brevanto/K8TQ2ZX5WM.com.quorvel.brevanto/extension.sock", "");
    EXPECT_EQ(request(withMessage(json(R"({"id": 2, "route": "https://a.example/"})"), "Work")),
              json(R"({"id": 2, "moved": false})"));
}

TEST(SafariHandler, TheWaitIsOneDeadlineForTheWholeExchange) {
    using namespace std::chrono_literals;
    TestHome home;
    // Lines that answer nothing come well within the wait, one after another, for far longer;
    // the answer that finally comes is too late.
    QByteArray script;
    for (int line = 0; line < 40; ++line)
        script += "{\"id\":8,\"moved\":true}\n";
    script += "{\"id\":7,\"moved\":true,\"to\":\"Work\"}";
    SafariSocket socket(script, 50ms);
    EXPECT_EQ(request(withMessage(json(R"({"id": 7, "route": "https://a.example/", "wait": 300})"), "Work")),
              json(R"({"id": 7, "moved": false})"));
}

TEST(SafariHandler, AMessageTooLongForTheApplicationIsAnsweredAtOnce) {
    TestHome home;
    const QString container = *SafariWebExtensionHandler::containerFolder();
    QDir().mkpath(container);
    // A bare listener, since a SafariSocket would sit out its 10 s guard waiting for a connection
    // that must not come.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const Unix::SocketAddress address(container + "/extension.sock");
    ASSERT_TRUE(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The link alone is longer than maxPending, so the message exceeds the limit whatever the
    // other fields add.
    const QString link = "https://a.example/?q=" + QString(int(Unix::maxPending), u'x');
    EXPECT_EQ(request(withMessage(QJsonObject{{"id", 7}, {"route", link}}, "Work")),
              json(R"({"id": 7, "moved": false})"));
    // Nothing was sent: no connection waits to be accepted.
    pollfd waiting{listener, POLLIN, 0};
    // A connect to a listening Unix socket succeeds before anyone accepts it, so an attempt would
    // already be queued and a poll of 0 ms is enough to see it.
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);
    ::close(listener);
}
