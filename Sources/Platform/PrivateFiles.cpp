#include "Platform/PrivateFiles.h"

#include "Platform/UserHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {
namespace {

std::mutex lock;
std::optional<QString> folderOverride;

// The place chosen for the runtime folder. The stand-in in the user's state folder is made again
// when it goes; the session's own one is only checked.
struct Choice {
    QString path;
    bool standIn = false;
};
std::optional<Choice> chosen;

// "link/" makes the system follow the link, so a check or a mkdir must see the path without it.
QByteArray withoutTrailingSlashes(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

QByteArray nativePath(const QString& path) {
    return withoutTrailingSlashes(QFile::encodeName(path));
}

bool isPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Without a session's runtime folder the stand-in lies in the user's own state folder. Not in the
// temporary folder, as Qt's would: there any user may make the name first, and the lock and the
// sockets would then have no place at all.
Choice choose() {
    const QByteArray given = withoutTrailingSlashes(qgetenv("XDG_RUNTIME_DIR"));
    if (given.startsWith('/') && isPrivateFolder(QFile::decodeName(given)))
        return Choice{QFile::decodeName(given), false};
    return Choice{standInRuntimeFolder(), true};
}

bool isPlainName(const QByteArray& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// Everything happens relative to the folder opened once, so the folder checked is the folder
// written to even if its name is pointed elsewhere meanwhile.
bool replace(int folder, const QByteArray& name, const QByteArray& bytes) {
    struct stat existing {};
    if (::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(existing.st_mode))
            return false;
    } else if (errno != ENOENT) {
        return false;
    }

    // Hidden and suffixed, so that readers of the folder never take it for a finished file.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = '.' + name + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    // The umask may have taken bits away, never added any; this makes it exactly 0600 before a
    // byte is in it.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0)
        ok = false;
    // rename replaces a link planted at the name after the check above; it never writes through one.
    if (ok)
        ok = ::renameat(folder, temporary.constData(), folder, name.constData()) == 0;
    if (!ok) {
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    // The new name outlasts a crash only once the folder is on disk too; the file is in place
    // either way.
    ::fsync(folder);
    return true;
}

}

bool isPrivateFolder(const QString& path) {
    const QByteArray native = nativePath(path);
    struct stat info {};
    return !native.isEmpty() && ::lstat(native.constData(), &info) == 0 && isPrivate(info);
}

std::optional<QString> runtimeFolder() {
    Choice choice;
    {
        std::lock_guard guard(lock);
        if (folderOverride)
            return isPrivateFolder(*folderOverride) ? folderOverride : std::nullopt;
        if (!chosen)
            chosen = choose();
        choice = *chosen;
    }
    if (choice.path.isEmpty())
        return std::nullopt;
    const bool usable = choice.standIn ? makeFolders(QFileInfo(choice.path).path()) && ensurePrivateFolder(choice.path)
                                       : isPrivateFolder(choice.path);
    return usable ? std::optional(choice.path) : std::nullopt;
}

QString stateFolder() {
    // A relative path would move with the working folder: it counts as not set.
    const QString given = qEnvironmentVariable("XDG_STATE_HOME");
    if (QDir::isAbsolutePath(given))
        return QDir::cleanPath(given);
    return UserHome::folder() + QStringLiteral("/.local/state");
}

QString standInRuntimeFolder() {
    return stateFolder() + QStringLiteral("/Brevanto/runtime");
}

bool makeFolders(const QString& path) {
    const QByteArray native = nativePath(QDir::cleanPath(path));
    if (!native.startsWith('/'))
        return false;
    for (qsizetype end = 1; end <= native.size(); ++end) {
        if (end < native.size() && native[end] != '/')
            continue;
        // mkdir never follows a link at the name; one in the middle of the path is the user's own.
        if (::mkdir(native.left(end).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return ::stat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = nativePath(path);
    if (native.isEmpty())
        return false;
    // mkdir never follows a link at the name: a link there is EEXIST, and then fails the check.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

namespace {

bool isOwnedUnwritable(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

bool writeIn(const QString& path, const QByteArray& bytes, bool (*folderIsFit)(const struct stat&)) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    const QByteArray folderPath = slash < 0 ? QByteArray(".")
        : slash == 0                        ? QByteArray("/")
                                            : nativePath(path.left(slash));
    if (!isPlainName(name))
        return false;
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat info {};
    const bool ok = ::fstat(folder, &info) == 0 && folderIsFit(info) && replace(folder, name, bytes);
    ::close(folder);
    return ok;
}

}

bool writeFile(const QString& path, const QByteArray& bytes) {
    return writeIn(path, bytes, isPrivate);
}

bool writeOwnedFile(const QString& path, const QByteArray& bytes) {
    return writeIn(path, bytes, isOwnedUnwritable);
}

void setRuntimeFolderForTesting(std::optional<QString> folder) {
    std::lock_guard guard(lock);
    folderOverride = std::move(folder);
    chosen.reset();
}

bool writeAll(int fd, const char* bytes, qsizetype count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, std::size_t(count));
        if (written < 0 && errno == EINTR)
            continue;
        // Nothing written is no progress: give up rather than spin.
        if (written <= 0)
            return false;
        bytes += written;
        count -= written;
    }
    return true;
}

}
