#include "Platform/Files.h"

#include "Platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QUuid>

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

bool writeAll(int fd, const char* bytes, ssize_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(count));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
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

bool copyPrivately(const QString& source, const QString& target) {
    {
        std::lock_guard guard(lock);
        if (refusal && refusal(source))
            return false;
    }
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out =
        ::open(QFile::encodeName(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t count = ::read(in, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ok = count == 0;
            break;
        }
        if (!writeAll(out, buffer.data(), count)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(QFile::encodeName(target).constData());
    return ok;
}

void removeFolder(const QString& path) {
    QDir(path).removeRecursively();
}

void setCopyRefusalForTesting(std::function<bool(const QString& source)> refuse) {
    std::lock_guard guard(lock);
    refusal = std::move(refuse);
}

}
