#include "BridgeServer/BridgeFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The accept and reading threads log too, so the lines are taken under a lock, and a test can
// wait for one (guarded: only a broken server reaches the grace).
class ThreadedLog {
public:
    ThreadedLog() {
        Log::setSinkForTesting([this](Log::Level, const QString& category, const QString& message) {
            std::lock_guard guard(lock_);
            lines_.append(category + ": " + message);
            changed_.notify_all();
        });
    }
    ~ThreadedLog() { Log::setSinkForTesting(); }

    QStringList lines() const {
        std::lock_guard guard(lock_);
        return lines_;
    }
    bool waitFor(const QString& line) const {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return lines_.contains(line); });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    QStringList lines_;
};

mode_t modeOf(const QString& path) {
    struct stat file {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &file), 0) << path.toStdString();
    return file.st_mode;
}

// A socket file with nobody behind it, as a run that ended leaves it.
void leaveSocket(const QString& path) {
    const auto address = Unix::address(path);
    ASSERT_TRUE(address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ::close(fd);
}

}

class SocketServerTest : public BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        log = std::make_unique<ThreadedLog>();
        path = home.path() + "/run/brevanto/extension.sock";
    }
    void TearDown() override {
        bridge.reset();
        ExtensionBridge::setPeerUserForTesting();
        log.reset();
        BridgeTest::TearDown();
    }

    std::unique_ptr<ThreadedLog> log;
    QString path;
};

TEST_F(SocketServerTest, ServesASocketOfThisUserAlone) {
    bridge->listen(path, false);
    EXPECT_EQ(modeOf(home.path() + "/run") & 07777, 0700u);
    EXPECT_EQ(modeOf(home.path() + "/run/brevanto") & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
    const int fd = Unix::connectToServer(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(SocketServerTest, ASecondCopyLeavesTheSocketToTheFirst) {
    bridge->listen(path, false);
    auto second = ExtensionBridge::make(store);
    second->listen(path, false);
    EXPECT_EQ(log->lines(), QStringList{"extension: another Brevanto has " + path});
    second.reset();
    // The first still serves.
    LinePeer extension(Unix::connectToServer(path));
    extension.send(FakeExtension::hello(token));
    ExtensionBridge::setPeerUserForTesting([](int) { return std::optional<uid_t>(::geteuid() + 1); });
    LinePeer refused(Unix::connectToServer(path));
    EXPECT_EQ(refused.next(), std::nullopt);
}

TEST_F(SocketServerTest, ASocketLeftBehindIsReplaced) {
    QDir().mkpath(home.path() + "/run/brevanto");
    leaveSocket(path);
    EXPECT_EQ(Unix::connectToServer(path), -1);
    bridge->listen(path, false);
    const int fd = Unix::connectToServer(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(log->lines().isEmpty()) << log->lines().join('\n').toStdString();
}

TEST_F(SocketServerTest, WhatIsNoSocketOfOursIsLeftAlone) {
    QDir().mkpath(home.path() + "/run/brevanto");
    const QString elsewhere = home.path() + "/elsewhere.sock";
    leaveSocket(elsewhere);
    const struct {
        const char* what;
        std::function<void()> make;
        mode_t type;
    } cases[] = {
        {"a plain file", [&] { home.write("run/brevanto/extension.sock", "keep me"); }, S_IFREG},
        {"a link to a socket", [&] { QFile::link(elsewhere, path); }, S_IFLNK},
        {"a folder", [&] { QDir().mkpath(path); }, S_IFDIR},
    };
    for (const auto& c : cases) {
        c.make();
        const auto served = ExtensionBridge::make(store);
        served->listen(path, false);
        EXPECT_EQ(modeOf(path) & S_IFMT, c.type) << c.what;
        EXPECT_TRUE(log->lines().contains("extension: can't listen on " + path)) << c.what;
        EXPECT_EQ(Unix::connectToServer(path), -1) << c.what;
        QFile::remove(path);
        QDir().rmdir(path);
    }
    EXPECT_EQ(QFile(home.path() + "/run/brevanto/extension.sock").exists(), false);
    EXPECT_TRUE(S_ISSOCK(modeOf(elsewhere)));
}

TEST_F(SocketServerTest, APathTooLongForAnAddressHasNoSocket) {
    const QString folder = home.path() + "/" + QString(20, u'f');
    QString longPath = folder + "/";
    longPath += QString(Unix::maxPath + 1 - longPath.toUtf8().size(), u's');
    bridge->listen(longPath, false);
    EXPECT_EQ(log->lines(), QStringList{"extension: no socket"});
}

TEST_F(SocketServerTest, APeerOfAnotherUserIsRefused) {
    ExtensionBridge::setPeerUserForTesting([](int) { return std::optional<uid_t>(::geteuid() + 1); });
    bridge->listen(path, false);
    LinePeer stranger(Unix::connectToServer(path));
    stranger.send(FakeExtension::hello(token));
    EXPECT_EQ(stranger.next(), std::nullopt);
    EXPECT_TRUE(log->lines().contains("extension: refused a connection of another user"));
    EXPECT_EQ(queue.pending(), 0);

    // A peer the system says nothing about is refused too.
    ExtensionBridge::setPeerUserForTesting([](int) { return std::nullopt; });
    LinePeer unknown(Unix::connectToServer(path));
    EXPECT_EQ(unknown.next(), std::nullopt);
}

TEST_F(SocketServerTest, ConnectionsBeyondTheCapAreClosedAtOnce) {
    bridge->listen(path, false);
    std::vector<std::unique_ptr<LinePeer>> served;
    for (int count = 0; count < ExtensionBridge::maxClients; ++count)
        served.push_back(std::make_unique<LinePeer>(Unix::connectToServer(path)));
    LinePeer oneMore(Unix::connectToServer(path));
    EXPECT_EQ(oneMore.next(), std::nullopt);
    EXPECT_TRUE(log->lines().contains("extension: too many connections; one more was closed"));
}

TEST_F(SocketServerTest, AcceptingGoesOnAfterDescriptorsRanOut) {
    // Refused peers are closed as soon as they are accepted, which the client sees.
    ExtensionBridge::setPeerUserForTesting([](int) { return std::optional<uid_t>(::geteuid() + 1); });
    bridge->listen(path, false);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    LinePeer waiting(fd);
    const auto address = Unix::address(path);

    // No descriptor number is left free below the limit: the next accept fails.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    const bool said = log->waitFor("extension: can't accept on " + path + " for now: Too many open files");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(said) << log->lines().join('\n').toStdString();

    EXPECT_EQ(waiting.next(), std::nullopt);
    EXPECT_TRUE(log->waitFor("extension: refused a connection of another user"));
}
