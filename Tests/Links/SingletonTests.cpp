#include "Links/Singleton.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

void makeLink(const QString& target, const QString& path) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData()), 0)
        << path.toStdString();
}

int listeningSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (std::size_t(native.size()) >= sizeof address.sun_path) {
        ADD_FAILURE() << "a socket's path too long for an address: " << path.toStdString();
        return fd;
    }
    std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
    if (::bind(fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0)
        ADD_FAILURE() << "bind " << path.toStdString() << ": " << std::strerror(errno);
    return fd;
}

// A running browser's data folder as the browser lays it out: links to a socket in a private
// folder of its own, and the cookie in both places.
struct RunningBrowser {
    QTemporaryDir root;
    QString data = root.path() + "/data";
    // The socket lies in a short folder of /tmp, as Chromium keeps its own, whatever the length of
    // the temporary folder's path.
    QTemporaryDir shortRoot{QStringLiteral("/tmp/brevanto-singleton-XXXXXX")};
    QString socketFolder = shortRoot.path() + "/s";
    QString socket = socketFolder + "/SingletonSocket";

    RunningBrowser() {
        QDir().mkpath(data);
        QDir().mkpath(socketFolder);
        QFile::setPermissions(socketFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        makeLink(socket, data + "/SingletonSocket");
        makeLink("cookie-1", data + "/SingletonCookie");
        makeLink("cookie-1", socketFolder + "/SingletonCookie");
    }
};

// Serves one connection on a test thread: reads the whole message, then sends the answer's
// chunks one at a time, each only after the client has read the one before (and after pace), and
// then either closes or stays silent until the client goes. A client gone ends the chunks.
class Peer {
public:
    Peer(const QString& path, std::vector<QByteArray> chunks, bool closeAtOnce = true,
         std::chrono::milliseconds pace = std::chrono::milliseconds(0))
        : listener_(listeningSocket(path)) {
        ::listen(listener_, 1);
        if (::pipe(stop_) != 0)
            ADD_FAILURE() << "pipe";
        thread_ = std::thread([this, chunks = std::move(chunks), closeAtOnce, pace] {
            struct pollfd waits[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(waits, 2, -1) <= 0 || !(waits[0].revents & POLLIN))
                return;   // the client never came
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            char buffer[4096];
            for (ssize_t count; (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                received.append(buffer, qsizetype(count));
            for (const QByteArray& chunk : chunks) {
                std::this_thread::sleep_for(pace);
                if (::send(fd, chunk.constData(), std::size_t(chunk.size()), MSG_NOSIGNAL) < 0)
                    break;
                for (int queued = 1; ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0;)
                    std::this_thread::yield();
            }
            if (!closeAtOnce) {
                struct pollfd gone = {fd, 0, 0};   // the client's close is a hang-up
                ::poll(&gone, 1, -1);
            }
            ::close(fd);
        });
    }
    ~Peer() { finish(); }
    // Waits for the served connection; the client has ended its side by then.
    void finish() {
        if (thread_.joinable()) {
            ::close(stop_[1]);
            thread_.join();
            ::close(stop_[0]);
            ::close(listener_);
        }
    }
    QByteArray received;

private:
    int listener_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

Singleton::Result sendTo(const RunningBrowser& browser, double wait = 5.0) {
    return Singleton::send(browser.data, "/opt/browser/chrome", {"--profile-directory=Profile 1", "https://a.example/"},
                           "/home/u", wait);
}

constexpr char expectedText[] =
    "START\0/home/u\0/opt/browser/chrome\0--profile-directory=Profile 1\0https://a.example/";
const QByteArray expectedMessage(expectedText, sizeof expectedText - 1);

}

TEST(Singleton, AnswersOfTheBrowser) {
    const struct {
        std::vector<QByteArray> chunks;
        Singleton::Result result;
    } cases[] = {
        {{"ACK"}, Singleton::Ack{}},
        {{"AC", "K"}, Singleton::Ack{}},
        {{"A", "C", "K and more"}, Singleton::Ack{}},
        {{"SHUTDOWN"}, Singleton::Refused{}},
        {{"SHUT", "DOWN"}, Singleton::Refused{}},
        {{}, Singleton::NoReply{}},                             // closes without a word
        {{"NACK"}, Singleton::NoReply{}},                       // then closes
        {{QByteArray(64, 'x'), "ACK"}, Singleton::NoReply{}},   // 64 bytes of anything else
    };
    for (const auto& c : cases) {
        const RunningBrowser browser;
        Peer peer(browser.socket, c.chunks);
        EXPECT_EQ(sendTo(browser), c.result) << c.chunks.size();
        peer.finish();
        EXPECT_EQ(peer.received, expectedMessage);
    }
}

TEST(Singleton, ABrowserThatDoesNotAnswerInTimeTimesOut) {
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        std::vector<QByteArray> chunks;
        std::chrono::milliseconds pace;
    } cases[] = {
        {"silent", {}, 0ms},
        {"half an answer", {"AC"}, 0ms},
        // Each byte comes well within the wait; the answer as a whole does not.
        {"dribbling", std::vector<QByteArray>(64, "x"), 60ms},
    };
    for (const auto& c : cases) {
        const RunningBrowser browser;
        Peer peer(browser.socket, c.chunks, false, c.pace);
        // A wait per read would let the dribble run to 64 bytes and end as NoReply.
        EXPECT_EQ(sendTo(browser, 0.3), Singleton::Result(Singleton::TimedOut{})) << c.what;
        peer.finish();
        EXPECT_EQ(peer.received, expectedMessage) << c.what;
    }
}

TEST(Singleton, SocketNotTakenAsTheDataFolders) {
    const auto notSent = Singleton::Result(Singleton::NotSent{"no socket"});
    {
        RunningBrowser browser;   // cookies that disagree
        QFile::remove(browser.socketFolder + "/SingletonCookie");
        makeLink("cookie-2", browser.socketFolder + "/SingletonCookie");
        Peer peer(browser.socket, {"ACK"});
        EXPECT_EQ(sendTo(browser), notSent);
        peer.finish();
        EXPECT_TRUE(peer.received.isEmpty());
    }
    {
        RunningBrowser browser;   // no cookie in the data folder
        QFile::remove(browser.data + "/SingletonCookie");
        Peer peer(browser.socket, {"ACK"});
        EXPECT_EQ(sendTo(browser), notSent);
    }
    {
        RunningBrowser browser;   // a relative target
        QFile::remove(browser.data + "/SingletonSocket");
        makeLink("../s/SingletonSocket", browser.data + "/SingletonSocket");
        EXPECT_EQ(sendTo(browser), notSent);
    }
    {
        QTemporaryDir empty;   // nothing running
        EXPECT_EQ(Singleton::send(empty.path(), "/x", {}, "/", 5.0), notSent);
    }
    {
        const RunningBrowser browser;   // nothing listening any more
        EXPECT_EQ(sendTo(browser), Singleton::Result(Singleton::NotSent{"connect: errno " + QString::number(ENOENT)}));
    }
}

// Whoever may change the socket's folder could put their own socket there, and a listener of
// another user would read the link: nothing is sent to either.
TEST(Singleton, RefusesWhatAnotherUserControls) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to act as another user";
    const auto notSent = Singleton::Result(Singleton::NotSent{"no socket"});
    {
        const RunningBrowser browser;
        Peer peer(browser.socket, {"ACK"});
        ASSERT_EQ(::chown(QFile::encodeName(browser.socketFolder).constData(), 65534, 65534), 0);
        EXPECT_EQ(sendTo(browser), notSent);
        peer.finish();
        EXPECT_TRUE(peer.received.isEmpty());
    }
    {
        const RunningBrowser browser;
        QFile::setPermissions(browser.socketFolder,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteOther
                                  | QFile::ExeOther);
        Peer peer(browser.socket, {"ACK"});
        EXPECT_EQ(sendTo(browser), notSent);
    }
    {
        // The listener's credentials are taken when it starts listening, in a child that has
        // become another user by then.
        const RunningBrowser browser;
        const int listener = listeningSocket(browser.socket);
        int ready[2], done[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            char byte = 0;
            ::close(done[1]);   // so that the parent's close ends the read below
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0
                || ::listen(listener, 1) != 0)
                ::_exit(1);
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(done[0], &byte, 1);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        EXPECT_EQ(sendTo(browser), notSent);
        ::close(done[1]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (int fd : {ready[0], ready[1], done[0], listener})
            ::close(fd);
    }
}

TEST(Singleton, MessageLimits) {
    const RunningBrowser browser;
    // "START" NUL "/" NUL "/x" NUL: 11 bytes before the one argument.
    const QString fits(Singleton::maxMessage - 11, 'a');
    EXPECT_EQ(Singleton::message("/", "/x", {fits})->size(), Singleton::maxMessage);
    EXPECT_FALSE(Singleton::message("/", "/x", {fits + "a"}));
    EXPECT_FALSE(Singleton::message("/", "/x", {QStringLiteral("a\0b")}));
    EXPECT_FALSE(Singleton::message(QString("a") + QChar(0), "/x", {}));
    {
        Peer peer(browser.socket, {"ACK"});
        EXPECT_EQ(Singleton::send(browser.data, "/x", {fits}, "/", 5.0), Singleton::Result(Singleton::Ack{}));
        peer.finish();
        EXPECT_EQ(peer.received.size(), Singleton::maxMessage);
    }
    const auto tooLong = Singleton::Result(Singleton::NotSent{"too long"});
    EXPECT_EQ(Singleton::send(browser.data, "/x", {fits + "a"}, "/", 5.0), tooLong);
    EXPECT_EQ(Singleton::send(browser.data, "/x", {QString("x") + QChar(0)}, "/", 5.0), tooLong);
}

TEST(Singleton, ShorterOfLinkAndTarget) {
    QTemporaryDir root;
    const auto browserAt = [&](const QString& data, const QString& socketFolder) {
        QDir().mkpath(data);
        QDir().mkpath(socketFolder);
        makeLink(socketFolder + "/SingletonSocket", data + "/SingletonSocket");
        makeLink("c", data + "/SingletonCookie");
        makeLink("c", socketFolder + "/SingletonCookie");
    };
    const QString longName(100, 'l');
    browserAt(root.path() + "/d1", root.path() + "/" + longName);
    EXPECT_EQ(Singleton::socketPath(root.path() + "/d1"), root.path() + "/d1/SingletonSocket");
    browserAt(root.path() + "/" + longName + "/d2", root.path() + "/t");
    EXPECT_EQ(Singleton::socketPath(root.path() + "/" + longName + "/d2"), root.path() + "/t/SingletonSocket");
    // Both over the address's size: nothing is tried.
    browserAt(root.path() + "/" + longName + "/d3", root.path() + "/" + longName + "/t3");
    EXPECT_EQ(Singleton::send(root.path() + "/" + longName + "/d3", "/x", {}, "/", 5.0),
              Singleton::Result(Singleton::NotSent{"socket path too long"}));
}

TEST(Singleton, SandboxedTouchesNoSocket) {
    const RunningBrowser browser;
    const int listener = listeningSocket(browser.socket);
    ::listen(listener, 1);
    ::setenv("APP_SANDBOX_CONTAINER_ID", "x", 1);
    EXPECT_EQ(sendTo(browser), Singleton::Result(Singleton::NotSent{"sandboxed"}));
    ::unsetenv("APP_SANDBOX_CONTAINER_ID");
    struct pollfd waiting = {listener, POLLIN, 0};
    EXPECT_EQ(::poll(&waiting, 1, 0), 0);   // no connection waits to be accepted
    ::close(listener);
}
