#include "Bridge/Frames.h"
#include "Bridge/NativeHost.h"
#include "Support/ExtensionPeers.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <future>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QByteArray lengthPrefix(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// A read over bytes in memory that notes every count asked for.
struct MemoryInput {
    QByteArray bytes;
    QList<qsizetype> asked;
    std::optional<QByteArray> operator()(qsizetype count) {
        asked << count;
        if (bytes.isEmpty())
            return std::nullopt;
        const QByteArray taken = bytes.left(count);
        bytes.remove(0, taken.size());
        return taken;
    }
};

QString text(const std::optional<QJsonObject>& message) {
    return message ? QString::fromUtf8(QJsonDocument(*message).toJson(QJsonDocument::Compact)) : "(nothing)";
}

// A relay between a fake extension (pipes) and the socket path of a private folder, serving on
// its own thread until its input ends.
class Host {
public:
    Host() {
        std::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(::pipe(toHost_), 0);
        EXPECT_EQ(::pipe(fromHost_), 0);
        relay_ = std::make_unique<NativeHost::Relay>(toHost_[0], fromHost_[1], socketPath());
        served_ = std::async(std::launch::async, [this] { relay_->serve(); });
    }
    ~Host() {
        endInput();
        served_.wait();
        relay_.reset();
        for (const int fd : {toHost_[0], fromHost_[0], fromHost_[1]})
            if (fd >= 0)
                ::close(fd);
    }
    FakeExtension extension() const { return FakeExtension(toHost_[1], fromHost_[0]); }
    QString socketPath() const { return folder_.path() + "/extension.sock"; }
    void endInput() {
        if (toHost_[1] >= 0)
            ::close(toHost_[1]);
        toHost_[1] = -1;
    }
    // Whether serving ended by itself; a relay that goes on is made to end, so no test hangs.
    // Then the output ends too, so what the relay wrote can be read to its end.
    bool ended() {
        const bool ready = served_.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        endInput();
        served_.wait();
        ::close(fromHost_[1]);
        fromHost_[1] = -1;
        return ready;
    }

private:
    QTemporaryDir folder_;   // 0700
    int toHost_[2] = {-1, -1};
    int fromHost_[2] = {-1, -1};
    std::unique_ptr<NativeHost::Relay> relay_;
    std::future<void> served_;
};

}

TEST(Frames, AFrameIsItsNativeLengthThenItsBody) {
    const QByteArray body = R"({"id":7,"route":"https://a.example/wxyz1"})";
    ASSERT_EQ(body.size(), 42);
    EXPECT_EQ(BrowserExtension::frame(body), QByteArray("\x2a\x00\x00\x00", 4) + body);
    EXPECT_EQ(BrowserExtension::frame({}), QByteArray(4, '\0'));
}

TEST(Frames, ReadFrameTakesUsableFramesOnly) {
    const QByteArray body42(42, 'x');
    const struct {
        const char* what;
        QByteArray input;
        std::optional<QByteArray> body;
        QList<qsizetype> asked;
    } cases[] = {
        {"a 42-byte frame", lengthPrefix(42) + body42 + "more", body42, {4, 42}},
        {"length 0", lengthPrefix(0) + "more", QByteArray(), {4}},
        {"one byte over 64 MiB: the body is never read", lengthPrefix(67108865) + "x", std::nullopt, {4}},
        {"the largest length", lengthPrefix(0xffffffff), std::nullopt, {4}},
        {"a short body", lengthPrefix(42) + "{}", std::nullopt, {4, 42}},
        {"a short length", QByteArray("\x2a\x00", 2), std::nullopt, {4}},
        {"no input", QByteArray(), std::nullopt, {4}},
    };
    for (const auto& c : cases) {
        MemoryInput input{c.input, {}};
        EXPECT_EQ(BrowserExtension::readFrame(std::ref(input)), c.body) << c.what;
        EXPECT_EQ(input.asked, c.asked) << c.what;
    }
}

TEST(Frames, SixtyFourMebibytesAreAccepted) {
    MemoryInput input{lengthPrefix(BrowserExtension::maxFrame) + QByteArray(BrowserExtension::maxFrame, ' '), {}};
    const auto body = BrowserExtension::readFrame(std::ref(input));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->size(), 67108864);
}

TEST(NativeHost, ReadFullyWaitsForEveryByteUntilTheEnd) {
    const struct {
        QByteArray written;
        qsizetype count;
        std::optional<QByteArray> read;
    } cases[] = {
        {"abcdef", 4, "abcd"},
        {"ab", 4, "ab"},
        {"", 4, std::nullopt},
    };
    for (const auto& c : cases) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::thread writer([&] {
            // One byte at a time, so the reader has to come back for the rest.
            for (const char byte : c.written)
                (void)!::write(ends[1], &byte, 1);
            ::close(ends[1]);
        });
        EXPECT_EQ(NativeHost::readFully(ends[0], c.count), c.read) << c.written.constData();
        writer.join();
        ::close(ends[0]);
    }
}

TEST(NativeHost, ABodyIsRelayedOnlyAsAJsonObject) {
    const struct {
        QByteArray body;
        std::optional<QByteArray> line;
        bool hello;
    } cases[] = {
        {"{ \"id\" : 7 ,\n \"route\":\"https://a.example/\"}", R"({"id":7,"route":"https://a.example/"})", false},
        {R"({"hello":null})", R"({"hello":null})", true},
        {"", std::nullopt, false},
        {"[1,2]", std::nullopt, false},
        {"{\"id\":7", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto message = NativeHost::message(c.body);
        ASSERT_EQ(message.has_value(), c.line.has_value()) << c.body.constData();
        if (!message)
            continue;
        EXPECT_EQ(message->line, *c.line);
        EXPECT_EQ(message->hello, c.hello);
    }
}

TEST(NativeHost, WithoutTheApplicationItAnswersItself) {
    Host host;
    FakeExtension extension = host.extension();
    extension.send(FakeExtension::hello("token-of-twenty-chars"));
    EXPECT_EQ(text(extension.next()), R"({"app":false})");
    // A handoff, an empty frame and a body that is no object get nothing: the next frame out
    // answers the request after them.
    extension.send(FakeExtension::handoff("zoom://join", "https://p.example/"));
    extension.sendBytes(lengthPrefix(0));
    extension.sendBytes(BrowserExtension::frame("[1]"));
    extension.send(FakeExtension::route(7, "https://a.example/"));
    EXPECT_EQ(text(extension.next()), R"({"id":7,"moved":false})");
    extension.send({{"hello", "t"}, {"id", "x"}});
    EXPECT_EQ(text(extension.next()), R"({"app":false})");
    EXPECT_EQ(text(extension.next()), R"({"id":"x","moved":false})");
}

TEST(NativeHost, ItReconnectsAndReplaysTheLastHello) {
    Host host;
    FakeExtension extension = host.extension();
    const QJsonObject hello = FakeExtension::hello("token-of-twenty-chars");
    extension.send(hello);
    EXPECT_EQ(text(extension.next()), R"({"app":false})");

    // The application starts: the next request connects, and the hello goes first.
    auto app = std::make_unique<FakeApplication>(host.socketPath());
    ASSERT_TRUE(app->listening());
    const QJsonObject request = FakeExtension::route(7, "https://a.example/");
    extension.send(request);
    auto connection = app->accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->next(), hello);
    EXPECT_EQ(connection->next(), request);
    connection->send({{"app", true}, {"profile", "Work"}, {"off", QJsonValue::Null}});
    connection->send({{"id", 7}, {"moved", true}, {"to", "Work"}, {"url", "https://a.example/"}});
    // Lines the application sends unasked reach the extension alike, unparsed.
    connection->sendBytes("{\"close\":7}\n\nnot json\n");
    EXPECT_EQ(text(extension.next()), R"({"app":true,"off":null,"profile":"Work"})");
    EXPECT_EQ(text(extension.next()), R"({"id":7,"moved":true,"to":"Work","url":"https://a.example/"})");
    EXPECT_EQ(text(extension.next()), R"({"close":7})");
    EXPECT_EQ(extension.nextBody(), "not json");

    // The application quits: the next request finds nobody and gets the made-up answer.
    connection.reset();
    app.reset();
    extension.send(FakeExtension::route(8, "https://b.example/"));
    EXPECT_EQ(text(extension.next()), R"({"id":8,"moved":false})");

    // It comes back; a hello that opens the connection is not sent twice.
    app = std::make_unique<FakeApplication>(host.socketPath());
    const QJsonObject second = FakeExtension::hello("another-token-of-twenty", "0a1b2c3d-0a1b-0a1b-0a1b-0a1b2c3d4e5f");
    extension.send(second);
    connection = app->accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->next(), second);
    extension.send(request);
    EXPECT_EQ(connection->next(), request);
}

TEST(NativeHost, WhatTheApplicationWouldDropOrLeavesUnansweredStays) {
    Host host;
    FakeExtension extension = host.extension();
    FakeApplication app(host.socketPath());
    ASSERT_TRUE(app.listening());

    // Longer than the application reads: never sent, answered at once.
    const QJsonObject large = FakeExtension::route(1, "https://a.example/?q=" + QString(int(Unix::maxPending), u'x'));
    extension.send(large);
    EXPECT_EQ(text(extension.next()), R"({"id":1,"moved":false})");

    // The application takes the next ones and ends the connection before it answers them all.
    extension.send(FakeExtension::hello("token-of-twenty-chars"));
    extension.send(FakeExtension::route(2, "https://a.example/"));
    extension.send(FakeExtension::route(3, "https://a.example/"));
    extension.send(FakeExtension::handoff("zoom://join", "https://p.example/"));
    auto connection = app.accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->next()->value("hello"), "token-of-twenty-chars");
    EXPECT_EQ(connection->next()->value("id"), 2);
    EXPECT_EQ(connection->next()->value("id"), 3);
    EXPECT_TRUE(connection->next()->contains("handoff"));
    connection->send({{"id", 3}, {"moved", true}, {"to", "Work"}, {"url", "https://a.example/"}});
    connection->send({{"close", 2}});
    connection.reset();
    EXPECT_EQ(text(extension.next()), R"({"id":3,"moved":true,"to":"Work","url":"https://a.example/"})");
    EXPECT_EQ(text(extension.next()), R"({"close":2})");
    // The hello and request 2 were owed; the handoff never gets an answer.
    EXPECT_EQ(text(extension.next()), R"({"app":false})");
    EXPECT_EQ(text(extension.next()), R"({"id":2,"moved":false})");
    host.endInput();
    EXPECT_TRUE(host.ended());
    EXPECT_EQ(extension.nextBody(), std::nullopt);
}

TEST(NativeHost, UnusableFramesEndTheHost) {
    const struct {
        const char* what;
        QByteArray bytes;
        bool endInput;
    } cases[] = {
        // The input stays open: the length alone ends it.
        {"over 64 MiB", lengthPrefix(67108865), false},
        {"a body cut short", lengthPrefix(42) + "{}", true},
        {"a length cut short", "\x2a", true},
    };
    for (const auto& c : cases) {
        Host host;
        FakeExtension extension = host.extension();
        extension.sendBytes(c.bytes);
        if (c.endInput)
            host.endInput();
        EXPECT_TRUE(host.ended()) << c.what;
        EXPECT_EQ(extension.nextBody(), std::nullopt) << c.what;
    }
}
