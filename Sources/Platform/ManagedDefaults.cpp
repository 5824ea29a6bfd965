/*
 * Loads forced settings from a property list, from disk again at each call. values() and
 * suiteValues() copy what they need out of the shared state under the lock, release it, and then
 * go through the same read(): open, judge by descriptor, read, parse, and accept only a dictionary
 * at the root. Whatever fails on the way gives an empty map, so a caller cannot tell a refused
 * file from an absent one.
 */
#include "Platform/ManagedDefaults.h"

#include "Platform/Files.h"
#include "Platform/PropertyList.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ManagedDefaults {
namespace {

// An administrator's settings are a few keys; a larger file is not one.
constexpr qint64 maxFileBytes = 4 * 1024 * 1024;

std::mutex lock;
std::optional<QString> pathReplacement;
uid_t expectedOwner = 0;
std::optional<QString> fileSuite;
QString suitePath;

std::optional<QByteArray> readCounted(int fd, uid_t owner) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner
        || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || info.st_size > maxFileBytes)
        return std::nullopt;
    QByteArray bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The size from fstat is only an early refusal. The file may grow while it is being read,
        // so the running total is held to the same limit before each append.
        if (got < 0 || bytes.size() + got > maxFileBytes)
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.append(buffer, got);
    }
}

QVariantMap read(const QString& path, uid_t owner) {
    // Judged on the open descriptor, so nothing can be swapped in between the check and the read.
    const int fd = Files::openRegular(path, false);
    if (fd < 0)
        return {};
    const auto bytes = readCounted(fd, owner);
    ::close(fd);
    if (!bytes)
        return {};
    const auto root = PropertyList::parse(*bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return {};
    return root->toMap();
}

}

QVariantMap values() {
    QString path;
    uid_t owner = 0;
    {
        std::lock_guard guard(lock);
        path = pathReplacement.value_or(standardPath);
        owner = expectedOwner;
    }
    return read(path, owner);
}

void setSuiteFile(std::optional<QString> suite, std::optional<QString> path) {
    std::lock_guard guard(lock);
    // Without a path the suite name is dropped as well, so suiteValues() cannot match a suite that
    // has no file.
    fileSuite = path ? std::move(suite) : std::nullopt;
    suitePath = path.value_or(QString());
}

QVariantMap suiteValues(const QString& suite) {
    QString path;
    {
        std::lock_guard guard(lock);
        if (!fileSuite || *fileSuite != suite)
            return {};
        path = suitePath;
    }
    return read(path, ::getuid());
}

void setForTesting(std::optional<QString> path, uid_t owner) {
    std::lock_guard guard(lock);
    pathReplacement = std::move(path);
    expectedOwner = owner;
}

}
