#include "RunningApps.h"

#include "Bundle.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace RunningApps {

namespace {

QByteArray procFile(qint64 pid, const char* name) {
    return QByteArray("/proc/") + QByteArray::number(pid) + '/' + name;
}

// The file the process runs. Fails for processes of other users and for kernel threads.
std::optional<QString> executableOf(qint64 pid) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(procFile(pid, "exe").constData(), target, sizeof target);
    // A result that fills the buffer may have been cut short.
    if (length <= 0 || std::size_t(length) >= sizeof target)
        return std::nullopt;
    return QFile::decodeName(QByteArray(target, length));
}

// The arguments the process was started with, read up to a cap: only the first two matter.
QList<QByteArray> argumentsOf(qint64 pid) {
    constexpr qsizetype cap = 64 * 1024;
    const int fd = ::open(procFile(pid, "cmdline").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes(cap, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < cap) {
        const ssize_t got = ::read(fd, bytes.data() + filled, std::size_t(cap - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    ::close(fd);
    bytes.truncate(filled);
    return bytes.split('\0');
}

bool isProcessNumber(const QString& name) {
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}

std::optional<QString> bundleOfProcess(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    // A binary replaced while running reads "<path> (deleted)"; the folders around it still
    // name its bundle, so the suffix can stay.
    const auto executable = executableOf(pid);
    if (!executable)
        return std::nullopt;
    if (auto bundle = Bundle::containing(*executable))
        return bundle;
    // A script's process runs its interpreter: the script is argv[1] ("/bin/sh Tool"), or argv[0]
    // when a launcher names it there. Only absolute paths mean anything outside the process.
    const QList<QByteArray> arguments = argumentsOf(pid);
    for (qsizetype i = 0; i < std::min<qsizetype>(arguments.size(), 2); ++i) {
        const QString argument = QFile::decodeName(arguments[i]);
        if (!argument.startsWith(u'/'))
            continue;
        if (auto bundle = Bundle::containing(argument))
            return bundle;
    }
    return std::nullopt;
}

QSet<QString> bundleIdentifiers() {
    QSet<QString> identifiers;
    // Many processes share a bundle; each Info.plist is read once per call.
    QHash<QString, QString> identifierOfBundle;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& entry : entries) {
        if (!isProcessNumber(entry))
            continue;
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const auto bundle = bundleOfProcess(pid);
        if (!bundle)
            continue;
        auto cached = identifierOfBundle.constFind(*bundle);
        if (cached == identifierOfBundle.constEnd()) {
            QString identifier;
            if (const auto info = Bundle::infoDictionary(*bundle)) {
                const QVariant value = info->value(QStringLiteral("CFBundleIdentifier"));
                if (value.typeId() == QMetaType::QString)
                    identifier = value.toString();
            }
            cached = identifierOfBundle.insert(*bundle, identifier);
        }
        if (!cached->isEmpty())
            identifiers.insert(*cached);
    }
    return identifiers;
}

}
