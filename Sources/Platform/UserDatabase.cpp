#include "Platform/UserDatabase.h"

#include <QFile>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace UserDatabase {

namespace {

// The real user id's entry, or nothing; buffer keeps the entry's texts alive.
const struct passwd* entryOfRealUser(struct passwd& entry, std::vector<char>& buffer) {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    buffer.resize(static_cast<std::size_t>(size));
    struct passwd* found = nullptr;
    // ERANGE means the entry did not fit: grow the buffer a few times, then give up.
    for (int attempt = 0; attempt < 6; ++attempt) {
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error != ERANGE)
            break;
        buffer.resize(buffer.size() * 4);
    }
    return found;
}

}

QString homeOfRealUser() {
    return QFile::decodeName(homeBytesOfRealUser());
}

QByteArray homeBytesOfRealUser() {
    struct passwd entry {};
    std::vector<char> buffer;
    const struct passwd* found = entryOfRealUser(entry, buffer);
    if (!found || !found->pw_dir || !*found->pw_dir)
        return {};
    return QByteArray(found->pw_dir);
}

QString shellOfRealUser() {
    struct passwd entry {};
    std::vector<char> buffer;
    const struct passwd* found = entryOfRealUser(entry, buffer);
    if (!found || !found->pw_shell)
        return {};
    return QFile::decodeName(found->pw_shell);
}

}
