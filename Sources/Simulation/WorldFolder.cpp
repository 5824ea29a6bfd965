#include "Simulation/WorldFolder.h"

#include "Platform/PrivateFiles.h"
#include "Simulation/Writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Simulation {
namespace {

// What the marker holds once the world in the folder is complete; it is empty while one is made.
constexpr char readyText[] = "ready\n";
constexpr auto pollInterval = std::chrono::milliseconds(50);

// The marker of the world this process made or shares, open and locked for as long as the
// process lives (or until it claims the world again).
std::mutex heldLock;
int heldMarker = -1;

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

WriteError refusal(const QString& folder) {
    return WriteError(QStringLiteral("Something this program did not make sits at ") + folder
                      + QStringLiteral("; remove it to run the simulation."));
}

WriteError failure(const QString& doing, const QString& folder, int error) {
    return WriteError(doing + folder + QStringLiteral(": ") + systemReason(error));
}

void closeHeld() {
    if (heldMarker >= 0)
        ::close(heldMarker);
    heldMarker = -1;
}

bool isReady(int marker) {
    char text[sizeof readyText] = {};
    const ssize_t read = ::pread(marker, text, sizeof readyText - 1, 0);
    return read == ssize_t(sizeof readyText - 1) && std::memcmp(text, readyText, sizeof readyText - 1) == 0;
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Opens the folder without following a link and accepts it only when it is this user's and closed
// to everyone else, as the folder this program makes is.
int openOwnFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw failure(QStringLiteral("Couldn't create the folder "), folder, errno);
    const int directory = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            throw refusal(folder);
        throw failure(QStringLiteral("Couldn't open the folder "), folder, errno);
    }
    struct stat info {};
    if (::fstat(directory, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()
        || (info.st_mode & 077) != 0) {
        ::close(directory);
        throw refusal(folder);
    }
    return directory;
}

// The marker, made when the folder is empty: a folder without it is ours only then (a start that
// ended between making the folder and marking it).
int openMarker(int directory, const QString& folder) {
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int marker = ::openat(directory, worldMarker, flags);
    if (marker < 0 && errno == ENOENT) {
        const QStringList entries = entriesOf(folder);
        // Another run may have marked it since; then the marker is among the entries.
        if (!entries.isEmpty() && !entries.contains(QLatin1String(worldMarker)))
            throw refusal(folder);
        marker = ::openat(directory, worldMarker, flags | O_CREAT, 0600);
    }
    if (marker < 0) {
        if (errno == ELOOP)
            throw refusal(folder);
        throw failure(QStringLiteral("Couldn't mark the folder "), folder, errno);
    }
    struct stat info {};
    if (::fstat(marker, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(marker);
        throw refusal(folder);
    }
    return marker;
}

// Everything but the marker goes; nothing is followed through a link.
void empty(const QString& folder) {
    for (const QString& name : entriesOf(folder)) {
        if (name == QLatin1String(worldMarker))
            continue;
        const QString path = folder + u'/' + name;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            QDir(path).removeRecursively();
        else
            ::unlink(QFile::encodeName(path).constData());
    }
    if (entriesOf(folder) != QStringList{QLatin1String(worldMarker)})
        throw WriteError(QStringLiteral("Couldn't empty the folder ") + folder);
}

// Takes the marker's lock: alone when no other run uses the world, else shared when the world is
// finished. Nothing while another run holds it alone, making the world.
std::optional<Claim> tryLock(int marker, const QString& folder) {
    if (::flock(marker, LOCK_EX | LOCK_NB) == 0)
        return Claim::make;
    if (errno != EWOULDBLOCK)
        throw failure(QStringLiteral("Couldn't lock the folder "), folder, errno);
    if (::flock(marker, LOCK_SH | LOCK_NB) == 0) {
        if (isReady(marker))
            return Claim::ready;
        // A run ended while it made the world and left it unfinished: it is made again.
        ::flock(marker, LOCK_UN);
        return std::nullopt;
    }
    if (errno != EWOULDBLOCK)
        throw failure(QStringLiteral("Couldn't lock the folder "), folder, errno);
    return std::nullopt;
}

}

QString worldFolder() {
    const QString name = QStringLiteral("/Brevanto-simulation-") + QString::number(::geteuid());
    // A temporary folder of the user's alone keeps the world there. In a shared one (/tmp) any
    // user could make the name first, and every simulated run would then be refused.
    const QString temporary = QDir::tempPath();
    if (QDir::isAbsolutePath(temporary) && PrivateFiles::isPrivateFolder(temporary))
        return temporary + name;
    const auto runtime = PrivateFiles::runtimeFolder();
    if (!runtime)
        throw WriteError(
            QStringLiteral("There is no folder of this user's alone to make the simulated world in (tried ")
            + PrivateFiles::standInRuntimeFolder() + QStringLiteral(")."));
    return *runtime + name;
}

Claim claimWorld(const QString& folder, double wait) {
    releaseWorld();
    const int directory = openOwnFolder(folder);
    int marker = -1;
    try {
        marker = openMarker(directory, folder);
    } catch (...) {
        ::close(directory);
        throw;
    }
    ::close(directory);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, wait));
    std::optional<Claim> claim;
    try {
        while (!(claim = tryLock(marker, folder))) {
            if (std::chrono::steady_clock::now() >= deadline)
                throw WriteError(QStringLiteral("Another run is making the simulated world in ") + folder
                                 + QStringLiteral("; try again when it has finished."));
            std::this_thread::sleep_for(pollInterval);
        }
        if (*claim == Claim::make) {
            // Not ready from here until the new world is written.
            if (::ftruncate(marker, 0) != 0)
                throw failure(QStringLiteral("Couldn't mark the folder "), folder, errno);
            empty(folder);
        }
    } catch (...) {
        ::close(marker);
        throw;
    }
    std::lock_guard guard(heldLock);
    closeHeld();
    heldMarker = marker;
    return *claim;
}

void worldWritten() {
    std::lock_guard guard(heldLock);
    if (heldMarker < 0)
        return;
    const qsizetype size = sizeof readyText - 1;
    if (::pwrite(heldMarker, readyText, size, 0) != size)
        throw WriteError(QStringLiteral("Couldn't mark the simulated world as finished: ") + systemReason(errno));
    // Converting the lock lets go of it for a moment; a run that takes it then makes the world again,
    // and this one waits for that world, as complete as its own.
    ::flock(heldMarker, LOCK_SH);
}

void releaseWorld() {
    std::lock_guard guard(heldLock);
    closeHeld();
}

}
