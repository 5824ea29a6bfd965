#include "Platform/Files.h"

#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Files {
namespace {

std::mutex lock;
std::optional<QString> baseOverride;
std::function<bool(const QString&)> refusal;

// The cause of a failed write as the user can act on it.
QString writeProblem(int error, const QString& systemWords) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("no space left");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("not writable");
    default:
        return systemWords.isEmpty() ? QStringLiteral("unknown error") : systemWords;
    }
}

}

std::optional<QString> privateBase() {
    {
        std::lock_guard guard(lock);
        if (baseOverride)
            return *baseOverride;
    }
    return PrivateFiles::runtimeFolder();
}

void setPrivateBaseForTesting(std::optional<QString> base) {
    std::lock_guard guard(lock);
    baseOverride = std::move(base);
}

std::optional<QString> makePrivateFolder() {
    const auto base = privateBase();
    if (!base)
        return std::nullopt;
    const QString path = *base + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // mkdir fails when anything, a link included, already has the name: the folder is new and ours.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return std::nullopt;
    return path;
}

int openRegular(const QString& path, bool followLink) {
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty())
        return -1;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<QByteArray> readRegular(const QString& path, qint64 maxBytes, bool followLink) {
    const int fd = openRegular(path, followLink);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // Sized by what the file holds, not by the cap; never more than that, should it grow.
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += count;
    }
    ::close(fd);
    if (done != bytes.size())
        return std::nullopt;
    return bytes;
}

bool copyPrivately(const QString& source, const QString& target, qint64 maxBytes) {
    {
        std::lock_guard guard(lock);
        if (refusal && refusal(source))
            return false;
    }
    const int in = openRegular(source, false);
    if (in < 0)
        return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || info.st_size > maxBytes) {
        ::close(in);
        return false;
    }
    const int out =
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    // The bytes the file held when it was opened: one still being written never makes the copy
    // endless.
    qint64 left = info.st_size;
    bool ok = true;
    while (left > 0) {
        const ssize_t count = ::read(in, buffer.data(), std::size_t(std::min<qint64>(left, qint64(buffer.size()))));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ok = count == 0;   // a file that shrank meanwhile is copied as it now ends
            break;
        }
        if (!PrivateFiles::writeAll(out, buffer.data(), count)) {
            ok = false;
            break;
        }
        left -= count;
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(QFile::encodeName(target).constData());
    return ok;
}

std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode) {
    // Unbuffered: a buffered QSaveFile whose flush fails still renames an emptied file over the
    // old one and reports success; written straight through, the failing write is seen.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        int error = errno;
        // The temporary file's failure may have left no trace in errno; the folder tells.
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        if (::access(folder.constData(), W_OK | X_OK) != 0)
            error = errno;
        return writeProblem(error, file.errorString());
    }
    errno = 0;
    bool written = !mode || ::fchmod(file.handle(), *mode) == 0;
    written = written && file.write(bytes) == bytes.size();
    if (!written) {
        const int error = errno;
        const QString words = file.errorString();
        file.cancelWriting();
        return writeProblem(error, words);
    }
    if (!file.commit())
        return writeProblem(errno, file.errorString());
    return std::nullopt;
}

void removeFolder(const QString& path) {
    QDir(path).removeRecursively();
}

void setCopyRefusalForTesting(std::function<bool(const QString& source)> refuse) {
    std::lock_guard guard(lock);
    refusal = std::move(refuse);
}

}
