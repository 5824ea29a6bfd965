/*
 * Makes one process per folder the application by means of a file lock, and lets later starts pass
 * their links to it over a Unix socket. The holder goes through claim and then listen; a start
 * that finds the lock taken uses handOff, which sends one line of JSON and reads one line back.
 * The functions share a single piece of state, the descriptor of the held lock. Failures come back
 * as values, and those of claim and listen are logged as well.
 */
#include "Shell/RunningCopy.h"

#include "Base/Url.h"
#include "Bridge/Unix.h"
#include "Platform/Log.h"
#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace RunningCopy {
namespace {

const QString category = QStringLiteral("application");

int heldLock = -1;   // for the life of the process

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds and stops at 0, because poll takes a negative timeout as
// waiting without end. Once the deadline has passed, poll just looks whether data is there
// already.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(0, left));
}

// The first line the application answers, within the deadline.
std::optional<QByteArray> answer(int fd, Clock::time_point deadline) {
    Unix::LineSplitter lines;
    char buffer[4096];
    while (true) {
        // Asked before each wait, since one read may bring a whole line or just a piece of it;
        // pieces collect in the splitter until the newline arrives.
        if (auto line = lines.takeLine())
            return line;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // 0 means the deadline passed, a negative value that poll failed.
        if (ready <= 0)
            return std::nullopt;
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 means the other side closed the connection; a line begun but not ended is
        // dropped.
        if (count <= 0)
            return std::nullopt;
        lines.add(QByteArrayView(buffer, count));
        if (lines.overflowing())
            return std::nullopt;
    }
}

}

std::optional<QString> folder() {
    const auto runtime = PrivateFiles::runtimeFolder();
    if (!runtime)
        return std::nullopt;
    const QString path = *runtime + QStringLiteral("/Brevanto");
    if (!PrivateFiles::ensurePrivateFolder(path))
        return std::nullopt;
    return path;
}

QString registeredAs(const QString& bundleID, bool simulated) {
    return simulated ? bundleID + QStringLiteral(".simulate") : bundleID;
}

Claim claim(const QString& folder) {
    // Needed because flock belongs to the open file: opening the lock again here would clash with
    // this process's own lock and report running.
    if (heldLock >= 0)
        return Claim::application;
    // A link in the lock's place is never followed: whoever put it there would choose the file.
    const QByteArray path = QFile::encodeName(folder + u'/' + lockName);
    // Closed on exec, as a child program that inherited the descriptor would keep the lock alive
    // after this process ended.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Log::error(category, QStringLiteral("can't open %1: %2").arg(QFile::decodeName(path), qt_error_string(errno)));
        return Claim::unavailable;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept at once, because close may overwrite errno before it is judged and logged.
        const int error = errno;
        if (error == EINTR)
            continue;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Claim::running;
        Log::error(category, QStringLiteral("can't lock %1: %2").arg(QFile::decodeName(path), qt_error_string(error)));
        return Claim::unavailable;
    }
    // The descriptor stays open on purpose: closing it gives up the lock. The file itself may
    // remain on disk, since the lock and not the file's existence marks a running copy.
    heldLock = fd;
    return Claim::application;
}

void releaseForTesting() {
    if (heldLock >= 0)
        ::close(heldLock);
    heldLock = -1;
}

int listen(const QString& path) {
    const Unix::SocketAddress to(path);
    if (!to) {
        Log::error(category, QStringLiteral("no socket can be made at %1").arg(path));
        return -1;
    }
    // Only a socket an earlier run of this user left behind is replaced; anything else (a file,
    // a link, another user's socket) stays, and binding then fails.
    struct stat file {};
    // lstat looks at a link itself rather than its target, so a link to a socket doesn't pass as
    // one.
    if (::lstat(to->sun_path, &file) == 0 && S_ISSOCK(file.st_mode) && file.st_uid == ::geteuid())
        ::unlink(to->sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        Log::error(category, QStringLiteral("can't make a socket: %1").arg(qt_error_string(errno)));
        return -1;
    }
    // Bound under umask 077, so the socket is never open to others, not even for a moment.
    const mode_t mask = ::umask(077);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*to), sizeof *to);
    const int bindError = errno;
    ::umask(mask);
    // The order matters: the mode is set before listen, so nobody can connect until the socket is
    // private.
    if (bound != 0 || ::chmod(to->sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        Log::error(category,
                   QStringLiteral("can't listen on %1: %2").arg(path, qt_error_string(bound != 0 ? bindError : errno)));
        ::close(fd);
        return -1;
    }
    return fd;
}

QStringList links(const QStringList& arguments) {
    QStringList found;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        found << (QDir::isAbsolutePath(argument) ? QUrl::fromLocalFile(argument).toString(QUrl::FullyEncoded)
                                                 : argument);
    }
    return found;
}

std::optional<QString> notALink(const QStringList& arguments) {
    for (const QString& argument : arguments) {
        if (argument.startsWith(u'-') || QDir::isAbsolutePath(argument))
            continue;
        const auto url = Url::parse(argument);
        const QString scheme = url && url->scheme() ? url->scheme()->toLower() : QString();
        if (scheme == u"file" || scheme == u"brevanto")
            continue;
        // A bare "example.com" has no scheme, so it fails both tests and is returned.
        if ((scheme == u"http" || scheme == u"https") && !url->host().value_or(QString()).isEmpty())
            continue;
        return argument;
    }
    return std::nullopt;
}

QJsonObject request(const QStringList& links) {
    if (links.isEmpty())
        return {{QStringLiteral("show"), true}};
    return {{QStringLiteral("open"), QJsonArray::fromStringList(links)}};
}

QJsonObject accepted() {
    return {{QStringLiteral("ok"), true}};
}

QString noAnswer() {
    return QStringLiteral("Brevanto is running but didn't answer within %1 seconds.").arg(handOffWait);
}

bool handOff(const QString& path, const QStringList& links, double wait) {
    // One deadline covers connecting and the answer: with a wait of 5 seconds and a connection
    // after 2, the answer has about 3 left.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait));
    // The holder of the lock may not be listening yet: it is asked again until the deadline.
    int fd = Unix::connectToServer(path);
    while (fd < 0) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fd = Unix::connectToServer(path);
    }
    // Compact JSON contains no line breaks, so the newline added here marks the end of the
    // request.
    const QByteArray line = QJsonDocument(request(links)).toJson(QJsonDocument::Compact) + '\n';
    bool taken = false;
    if (Unix::sendAll(fd, line)) {
        // Compared as whole objects: a reply that isn't valid JSON reads as an empty object and
        // counts as not taken, as does one with additional members.
        if (const auto reply = answer(fd, deadline))
            taken = QJsonDocument::fromJson(*reply).object() == accepted();
    }
    ::close(fd);
    return taken;
}

}
