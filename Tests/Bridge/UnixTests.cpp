/*
 * Checks the local socket layer: turning paths into addresses, cutting a byte stream into lines,
 * and connecting to a server. Line cutting is first tried on a LineSplitter with scripted reads,
 * then through readLines on a real socket pair with a writer thread. The client tests connect to
 * servers at short and long paths and expect -1 for whatever must be refused. The last one needs
 * root, since it hands a socket file and then a server process to another user.
 */
#include "Bridge/Unix.h"
#include "Support/ExtensionPeers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A path of exactly length UTF-8 bytes inside folder, spelled with a two-byte letter so that
// bytes, not characters, are counted.
QString pathOfBytes(const QString& folder, qsizetype length) {
    // The slash and the letter take three bytes and each x adds one, so "/tmp" starts at 7 bytes
    // and needs 96 more to reach 103. The folder must leave room for those three, or the result is
    // longer than asked.
    QString path = folder + QStringLiteral("/é");
    while (path.toUtf8().size() < length)
        path += u'x';
    return path;
}

QStringList linesOf(const QList<QByteArray>& reads, bool* stopped) {
    Unix::LineSplitter splitter;
    QStringList lines;
    *stopped = false;
    for (const QByteArray& read : reads) {
        splitter.add(read);
        // Lines are taken out before the overflow is looked at, so complete lines that came in the
        // same read as the excess still count. Long lines are replaced by their size to keep a
        // failure readable.
        while (const auto line = splitter.takeLine())
            lines << (line->size() > 40 ? QString("%1 bytes").arg(line->size()) : QString::fromUtf8(*line));
        if (splitter.overflowing()) {
            *stopped = true;
            break;
        }
    }
    return lines;
}

}

TEST(UnixAddress, HoldsThePathInBytesUpToTheLimit) {
    // The limit lies between 103 and 104 bytes. A null character within the path is refused too: a
    // C string would end there, and the address would name "/tmp/a" instead.
    const struct {
        QString path;
        bool has;
    } cases[] = {
        {pathOfBytes("/tmp", 103), true},
        {pathOfBytes("/tmp", 104), false},
        {"", false},
        {QString("/tmp/a") + QChar(0) + "b", false},
    };
    for (const auto& c : cases) {
        const auto address = Unix::address(c.path);
        ASSERT_EQ(address.has_value(), c.has) << c.path.toStdString();
        if (!address)
            continue;
        EXPECT_EQ(address->sun_family, AF_UNIX);
        EXPECT_EQ(QByteArray(address->sun_path), c.path.toUtf8());
        // The last byte has to stay zero, so that even the longest accepted path is terminated.
        EXPECT_EQ(address->sun_path[sizeof address->sun_path - 1], '\0');
    }
}

TEST(UnixLines, SplitsReadsIntoNonEmptyLinesWithinTheLimit) {
    const QByteArray limit(Unix::maxPending, 'x');
    // A line of exactly maxPending bytes is still fine when its line feed comes in a later read.
    // One byte more stops the splitting for good, so "next" is not delivered although it is
    // complete. An unfinished tail such as "d" is not handed out either.
    const struct {
        const char* what;
        QList<QByteArray> reads;
        QStringList lines;
        bool stopped;
    } cases[] = {
        {"two messages in one read", {"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}, false},
        {"a message split over reads", {"{\"a\"", ":", "1}\n"}, {"{\"a\":1}"}, false},
        {"blank lines", {"\n\na\n\n\nb\n"}, {"a", "b"}, false},
        {"a line ends in the next read", {"a\nb", "c\nd"}, {"a", "bc"}, false},
        {"the limit still pending", {limit, "\n"}, {"1048576 bytes"}, false},
        {"one byte past the limit", {limit + 'x', "\nnext\n"}, {}, true},
        {"complete lines first, then the limit", {"a\n" + limit + 'x'}, {"a"}, true},
    };
    for (const auto& c : cases) {
        bool stopped;
        EXPECT_EQ(linesOf(c.reads, &stopped), c.lines) << c.what;
        EXPECT_EQ(stopped, c.stopped) << c.what;
    }
}

TEST(UnixLines, ReadLinesDeliversInOrderUntilTheEnd) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The first send breaks off in the middle of a message and holds a blank line, the second
    // completes it. Closing this end is what lets readLines return; otherwise the join below would
    // not be reached.
    std::thread writer([&] {
        Unix::sendAll(ends[1], "{\"a\":1}\n\n{\"b\"");
        Unix::sendAll(ends[1], ":2}\n");
        ::close(ends[1]);
    });
    QList<QByteArray> lines;
    Unix::readLines(ends[0], [&](const QByteArray& line) { lines << line; });
    writer.join();
    ::close(ends[0]);
    EXPECT_EQ(lines, (QList<QByteArray>{"{\"a\":1}", "{\"b\":2}"}));
}

TEST(UnixLines, ReadLinesStopsOnALineThatNeverEnds) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The long line goes just one byte past the limit, so the reader has to take all of it before
    // it stops and the writer is not left blocked in sendAll. It needs its own thread because that
    // much may not fit the socket's buffer.
    std::thread writer([&] { Unix::sendAll(ends[1], "first\n" + QByteArray(Unix::maxPending + 1, 'x')); });
    // The writer's end stays open: only the limit can end the reading.
    auto reading = std::async(std::launch::async, [&] {
        QList<QByteArray> lines;
        Unix::readLines(ends[0], [&](const QByteArray& line) { lines << line; });
        return lines;
    });
    const bool stopped = reading.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // If the limit did not work, shutting the socket down ends the reading, so that get returns
    // and the test fails instead of hanging.
    if (!stopped)
        ::shutdown(ends[0], SHUT_RDWR);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(reading.get(), QList<QByteArray>{"first"});
    writer.join();
    ::close(ends[0]);
    ::close(ends[1]);
}

TEST(UnixClient, TalksOnlyToAServerOfThisUser) {
    QTemporaryDir base;
    // Far longer than an address record holds, as a long home makes it.
    const QString folder = base.path() + "/" + QString(150, u'f');
    ASSERT_TRUE(QDir().mkpath(folder));
    // This path just fits an address record, while the one below has a folder name of 150
    // characters and cannot be put into a record as it stands. Both must be reached.
    const QString shortPath = pathOfBytes(base.path(), 103);
    const QString longPath = folder + "/application.sock";
    FakeApplication shortApp(shortPath);
    FakeApplication longApp(longPath);
    ASSERT_TRUE(shortApp.listening());
    ASSERT_TRUE(longApp.listening());
    EXPECT_TRUE(QFileInfo(longPath).exists()) << "the socket file is in its own folder";

    for (const QString& path : {shortPath, longPath}) {
        // A successful connection hands over a descriptor that the caller has to close; every
        // refusal is -1.
        const int fd = Unix::connectToServer(path);
        EXPECT_GE(fd, 0) << path.size() << " characters are reached";
        if (fd >= 0)
            ::close(fd);
    }

    const QString link = folder + "/link.sock";
    // The link leads to a server that is listening, so its refusal comes from being a link and not
    // from a missing server.
    ASSERT_TRUE(QFile::link(longPath, link));
    const QString plain = folder + "/plain.sock";
    // Opening for writing creates the empty file, and the temporary QFile closes it again at once.
    QFile(plain).open(QIODevice::WriteOnly);
    const struct {
        const char* what;
        QString path;
    } refused[] = {
        {"nothing there", folder + "/missing.sock"},
        {"no such folder", folder + "/missing/application.sock"},
        {"a link to the socket", link},
        {"a plain file", plain},
        {"a name too long for any address", folder + "/" + QString(120, u'n')},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Unix::connectToServer(c.path), -1) << c.what;
}

TEST(UnixClient, RefusesASocketOrServerOfAnotherUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    constexpr uid_t other = 65534;
    QTemporaryDir folder;

    // A socket file another user owns.
    const QString owned = folder.path() + "/owned.sock";
    FakeApplication app(owned);
    ASSERT_TRUE(app.listening());
    // The owner changes only after the server listens, so the file belongs to another user while
    // the serving process is still ours.
    ASSERT_EQ(::chown(QFile::encodeName(owned).constData(), other, other), 0);
    EXPECT_EQ(Unix::connectToServer(owned), -1);

    // Our socket file, served by a process of another user: the peer's credentials are those of
    // whoever called listen.
    const QString served = folder.path() + "/served.sock";
    const Unix::SocketAddress address(served);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the file as ours. Listening is left to the child, which does it under the
    // other user's id.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(done[1]);
        char byte = 0;
        // The group ids go first: once the user id is given up, the process no longer has the
        // right to change its groups.
        const bool ok = ::setresgid(other, other, other) == 0 && ::setresuid(other, other, other) == 0
            && ::listen(listener, 4) == 0;
        byte = ok ? 1 : 0;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(done[0], &byte, 1);
        ::_exit(0);
    }
    char listening = 0;
    // This read blocks until the child has reported, so the connection is not tried before listen
    // was called. The child then waits on the other pipe and stays alive as the server until done
    // is closed.
    ASSERT_EQ(::read(ready[0], &listening, 1), 1);
    EXPECT_EQ(listening, 1);
    EXPECT_EQ(Unix::connectToServer(served), -1);
    ::close(done[1]);
    ::waitpid(child, nullptr, 0);
    for (const int fd : {listener, ready[0], ready[1], done[0]})
        ::close(fd);
}
