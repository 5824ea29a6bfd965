#include "Bridge/Unix.h"
#include "Links/LinkOrigin.h"
#include "Platform/Activation.h"
#include "Platform/Log.h"
#include "Shell/HandOffServer.h"
#include "Shell/RunningCopy.h"
#include "Support/FakeProcesses.h"
#include "Support/TestHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A private folder for the lock and the socket, and a server on it whose requests are recorded.
class HandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        Log::setSinkForTesting([this](Log::Level, const QString& category, const QString& message) {
            logged << category + ": " + message;
        });
    }
    void TearDown() override {
        server.reset();
        HandOffServer::setPeerForTesting();
        RunningCopy::releaseForTesting();
        Log::setSinkForTesting();
    }

    void serve() {
        const int listener = RunningCopy::listen(socket);
        ASSERT_GE(listener, 0);
        server = std::make_unique<HandOffServer>(
            listener, socket,
            [this](const QStringList& links, std::optional<qint32> sender) {
                opened.push_back({links, sender});
            },
            [this] { ++shown; });
    }

    // A start handing links over, on a thread of its own while the main loop serves it.
    bool handOff(const QStringList& links, double wait = 10) {
        auto start = std::async(std::launch::async, [&] { return RunningCopy::handOff(socket, links, wait); });
        while (start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        return start.get();
    }

    // Whether the server closes the connection without a word, while the main loop serves it.
    static bool closedUnanswered(int fd) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            char answer = 0;
            const ssize_t got = ::recv(fd, &answer, 1, MSG_DONTWAIT);
            if (got >= 0)
                return got == 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    TestHome home;
    QString folder = home.makeFolder("run");
    QString socket = folder + "/" + RunningCopy::socketName;
    std::unique_ptr<HandOffServer> server;
    std::vector<std::pair<QStringList, std::optional<qint32>>> opened;
    int shown = 0;
    QStringList logged;
};

}

TEST(RunningCopy, LinksAmongTheArguments) {
    EXPECT_EQ(RunningCopy::links({}), QStringList());
    EXPECT_EQ(
        RunningCopy::links({"https://a.example/x?y=1#z", "-psn_0_1", "--bridge", "", "/srv/a b.html", "relative.html",
                            "BREVANTO://panel"}),
        QStringList({"https://a.example/x?y=1#z", "file:///srv/a%20b.html", "relative.html", "BREVANTO://panel"}));
    EXPECT_EQ(RunningCopy::request({}), QJsonObject({{"show", true}}));
    EXPECT_EQ(RunningCopy::request({"https://a.example/"}), QJsonObject({{"open", QJsonArray{"https://a.example/"}}}));
}

TEST_F(HandOffTest, OneProcessHoldsTheLock) {
    // Another process's hold, as the test's own descriptor stands for it.
    const QString lock = folder + "/" + RunningCopy::lockName;
    const int other = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RunningCopy::claim(folder), RunningCopy::Claim::running);
    ::close(other);
    EXPECT_EQ(RunningCopy::claim(folder), RunningCopy::Claim::application);
    EXPECT_EQ(RunningCopy::claim(folder), RunningCopy::Claim::application);   // kept
    const int again = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    EXPECT_NE(::flock(again, LOCK_EX | LOCK_NB), 0);
    ::close(again);

    // A link in the lock's place is never followed.
    RunningCopy::releaseForTesting();
    QFile::remove(lock);
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", lock));
    EXPECT_EQ(RunningCopy::claim(folder), RunningCopy::Claim::unavailable);
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/elsewhere"));
}

TEST_F(HandOffTest, AStartHandsItsLinksOverAndTheirSenderIsItsParent) {
    serve();
    EXPECT_EQ(QFileInfo(socket).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    EXPECT_TRUE(handOff({"https://a.example/1", "file:///srv/b.html"}));
    EXPECT_TRUE(handOff({}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, QStringList({"https://a.example/1", "file:///srv/b.html"}));
    // The start is this process here: its parent sent the links.
    EXPECT_EQ(opened[0].second, qint32(::getppid()));
    EXPECT_EQ(shown, 1);

    // The socket goes with the server.
    server.reset();
    EXPECT_FALSE(QFileInfo::exists(socket));
    EXPECT_FALSE(handOff({}, 0.2));
}

// The start's parents are read while it waits for its answer: a chat program installed the Linux
// way ran xdg-open, whose shell started the program, and the chat program is where the link came
// from, though all three are gone a moment after the answer.
TEST_F(HandOffTest, AHandedLinkIsCreditedToTheProgramThatStartedItBeforeTheStartIsAnswered) {
    const QString chat = home.program("usr/bin/chat");
    home.write("usr/share/applications/org.example.Chat.desktop", desktopEntry("Chat", chat + " %U", "text/plain;"));
    FakeProcesses processes;
    processes.add(500, 1, "/usr/bin/python3.11", {"/usr/bin/python3", QFileInfo(chat).canonicalFilePath()});
    processes.add(510, 500, "/usr/bin/dash", {"/bin/sh", "/usr/bin/xdg-open", "https://a.example/"});
    processes.add(520, 510, "/opt/Brevanto.app/Contents/MacOS/Brevanto", {"Brevanto", "https://a.example/"});
    HandOffServer::setPeerForTesting([](int) { return std::optional(ucred{520, ::geteuid(), ::getegid()}); });

    const int listener = RunningCopy::listen(socket);
    ASSERT_GE(listener, 0);
    std::future<bool> start;
    bool waiting = false;
    std::optional<Activation::App> credited;
    server = std::make_unique<HandOffServer>(
        listener, socket,
        [&](const QStringList&, std::optional<qint32> sender) {
            waiting = start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
            ASSERT_EQ(sender, 510);
            for (const qint32 pid : lineage(*sender)) {
                if ((credited = Activation::runningApp(pid)))
                    break;
            }
        },
        [] {});
    start = std::async(std::launch::async, [&] { return RunningCopy::handOff(socket, {"https://a.example/"}, 10); });
    while (start.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(start.get());
    EXPECT_TRUE(waiting);
    ASSERT_TRUE(credited);
    EXPECT_EQ(credited->name, "Chat");
    EXPECT_EQ(credited->pid, 500);
}

// The application is still starting, or busy: the starts are answered all the same, and what they
// asked is taken in order once the main thread serves it.
TEST_F(HandOffTest, AStartIsAnsweredWhileTheMainThreadIsBusyAndItsLinksAreTakenLater) {
    const int listener = RunningCopy::listen(socket);
    ASSERT_GE(listener, 0);
    server = std::make_unique<HandOffServer>(listener, socket);
    // No event loop runs here until both starts have their answer.
    EXPECT_TRUE(RunningCopy::handOff(socket, {"https://a.example/1"}, 10));
    EXPECT_TRUE(RunningCopy::handOff(socket, {}, 10));
    EXPECT_TRUE(RunningCopy::handOff(socket, {"https://a.example/2"}, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.empty());

    server->serve(
        [this](const QStringList& links, std::optional<qint32>) {
            opened.push_back({links, {}});
        },
        [this] {
            ++shown;
            opened.push_back({{"shown"}, {}});
        });
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0].first, QStringList({"https://a.example/1"}));
    EXPECT_EQ(opened[1].first, QStringList({"shown"}));
    EXPECT_EQ(opened[2].first, QStringList({"https://a.example/2"}));

    // Served and free, a start's links are taken before it is answered.
    EXPECT_TRUE(handOff({"https://a.example/3"}));
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[3].first, QStringList({"https://a.example/3"}));
}

TEST_F(HandOffTest, RefusesAnotherUsersStartAndRequestsItDoesNotKnow) {
    serve();
    HandOffServer::setPeerForTesting([](int) { return std::optional(ucred{::getpid(), ::geteuid() + 1, 0}); });
    EXPECT_FALSE(handOff({"https://a.example/"}, 1));
    EXPECT_TRUE(logged.contains("application: refused a start of another user")) << logged.join('\n').toStdString();
    HandOffServer::setPeerForTesting();

    // Anything but the two requests is closed unanswered.
    for (const QByteArray& line : {QByteArray("not json\n"),
                                   QByteArray(R"({"open":[]})"
                                              "\n"),
                                   QByteArray(R"({"open":[1]})"
                                              "\n"),
                                   QByteArray(R"({"show":false})"
                                              "\n")}) {
        const int fd = Unix::connectToServer(socket);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(Unix::sendAll(fd, line));
        EXPECT_TRUE(closedUnanswered(fd)) << line.toStdString();
        ::close(fd);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(shown, 0);
}

TEST_F(HandOffTest, AFileOrALinkAtTheSocketIsNeverReplaced) {
    const QString file = home.write("run/" + RunningCopy::socketName, "mine");
    EXPECT_EQ(RunningCopy::listen(socket), -1);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "mine");
    kept.close();

    QFile::remove(socket);
    const QString target = home.write("target", "theirs");
    ASSERT_TRUE(QFile::link(target, socket));
    EXPECT_EQ(RunningCopy::listen(socket), -1);
    EXPECT_TRUE(QFileInfo(socket).isSymLink());
    // A start does not talk to whatever is there.
    EXPECT_FALSE(RunningCopy::handOff(socket, {}, 0.2));
}
