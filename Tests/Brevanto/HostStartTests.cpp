/*
 * Runs the built program as a browser's native messaging host and checks what goes through its
 * standard input and output. Messages travel as frames, a four-byte length and then that many
 * bytes of JSON. Two tests give the whole input through host(), with a socket path where nothing
 * listens, and compare the output once the program has ended. The last one keeps the process open
 * and plays both the browser and the application, so its steps must follow the order of the
 * conversation.
 */
#include "Bridge/Frames.h"
#include "Support/ExtensionPeers.h"
#include "Support/TestHome.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

namespace {

QByteArray frameOf(const char* json) {
    return BrowserExtension::frame(json);
}

// Copies the number in the machine's own byte order, as native messaging expects. It is separate
// from frameOf so that a test can announce a length its body doesn't have.
QByteArray lengthPrefix(quint32 length) {
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// A status of -1 means the program crashed and so gave no exit code.
struct Hosted {
    int status;
    QByteArray out;
    QByteArray err;
};

// Starts the program as a browser starts its host, with BV_SOCKET, and gives it input as a
// browser would, closing it at the end.
Hosted host(const QStringList& arguments, const QString& socket, const QByteArray& input) {
    TestHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", home.path());
    environment.insert("BV_SOCKET", socket);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(BREVANTO_EXECUTABLE, arguments);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Browsers tell the host who calls by its arguments: Chromium passes the extension's origin,
// Firefox the path of the host's manifest and then the add-on's id.
const QStringList chromium{"chrome-extension://bgjomlapdfkcehinbmgoalfkpdcjenhi/"};
const QStringList firefox{"/home/u/.mozilla/native-messaging-hosts/com.quorvel.brevanto.json", "brevanto@quorvel.com"};

}

TEST(HostStart, WithoutTheApplicationTheHostAnswersItself) {
    QTemporaryDir folder;
    const QString missing = folder.path() + "/extension.sock";
    // This frame is spelled out to pin the byte layout apart from frame(): 0x0d is 13, the length
    // of the JSON, and 4 + 13 gives 17. The size must be given, since the zero bytes would
    // otherwise end the string.
    const QByteArray input = QByteArray("\x0d\x00\x00\x00{\"hello\":\"x\"}", 17)
        + frameOf(R"({"handoff":"zoom://j","page":"https://p.example/"})")
        + frameOf(R"({"id":7,"route":"https://a.example/"})");
    for (const QStringList& arguments : {chromium, firefox}) {
        const Hosted result = host(arguments, missing, input);
        EXPECT_EQ(result.status, 0) << arguments.join(' ').toStdString();
        // Three frames go in and two come out: the handoff gets no reply, while the route's reply
        // carries its id, 7.
        EXPECT_EQ(result.out, frameOf(R"({"app":false})") + frameOf(R"({"id":7,"moved":false})"));
        EXPECT_EQ(result.err, "");
    }
}

TEST(HostStart, UnusableFramesEndTheHostQuietly) {
    QTemporaryDir folder;
    const QString missing = folder.path() + "/extension.sock";
    const struct {
        const char* what;
        QByteArray input;
    } cases[] = {
        {"no input", {}},
        {"over 64 MiB", lengthPrefix(67108865) + frameOf(R"({"hello":"x"})")},
        {"a body cut short", lengthPrefix(42) + "{\"hello\""},
    };
    // 67108865 is 64 MiB plus one byte, and the whole frame after it must go unanswered too. The
    // cut body announces 42 bytes but brings 8 before the input ends.
    for (const auto& c : cases) {
        const Hosted result = host(chromium, missing, c.input);
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, "") << c.what;
    }
}

TEST(HostStart, TheHostRelaysToTheApplicationAtBvSocket) {
    QTemporaryDir folder;
    FakeApplication app(folder.path() + "/app.sock");
    // The socket must be listening before the host starts, or the host would answer by itself as
    // in the first test.
    ASSERT_TRUE(app.listening());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BV_SOCKET", folder.path() + "/app.sock");
    process.setProcessEnvironment(environment);
    process.start(BREVANTO_EXECUTABLE, chromium);
    ASSERT_TRUE(process.waitForStarted());

    process.write(frameOf(R"({"hello":"token-of-twenty-chars"})"));
    // No event loop runs here, so the written bytes leave only during a wait like this one.
    ASSERT_TRUE(process.waitForBytesWritten(60000));
    const auto connection = app.accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->next(), QJsonObject({{"hello", "token-of-twenty-chars"}}));
    connection->send({{"app", true}, {"profile", "Work"}, {"off", QJsonValue::Null}});
    // QJsonObject keeps its keys sorted, so "off" comes before "profile" here although it was sent
    // last.
    const QByteArray expected = frameOf(R"({"app":true,"off":null,"profile":"Work"})");
    QByteArray out;
    // A single read may bring just part of the frame, so the parts are gathered until the expected
    // size is reached. If the host ends or stays silent, the wait fails and the comparison shows
    // what came.
    while (out.size() < expected.size() && process.waitForReadyRead(60000))
        out += process.readAllStandardOutput();
    EXPECT_EQ(out, expected);
    // The browser closes the pipe: the host ends, with the connection.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(connection->next(), std::nullopt);
}
