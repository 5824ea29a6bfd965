#include "Platform/RunningApps.h"

#include "Platform/Bundle.h"
#include "Platform/PrivateFiles.h"
#include "Platform/ProcessTable.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace RunningApps {

namespace {

QByteArray procFile(qint64 pid, const char* name) {
    return QFile::encodeName(ProcessTables::procFolder()) + '/' + QByteArray::number(pid) + '/' + name;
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

// The first bytes of an open file, at most cap of them; what was read before an error counts.
QByteArray readUpTo(int fd, qsizetype cap) {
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
    bytes.truncate(filled);
    return bytes;
}

std::optional<QByteArray> readUpTo(const QByteArray& path, qsizetype cap) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes = readUpTo(fd, cap);
    ::close(fd);
    return bytes;
}

// The first two arguments the process was started with: only they matter, and only as paths, so
// the read stops where two paths end at the most.
QList<QByteArray> argumentsOf(qint64 pid) {
    const auto bytes = readUpTo(procFile(pid, "cmdline"), 2 * PATH_MAX);
    return bytes ? ProcessTables::leadingArguments(*bytes, 2) : QList<QByteArray>();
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
    const QHash<qint64, QString> running = bundleIdentifiersOf(ProcessTables::processIds());
    return QSet<QString>(running.begin(), running.end());
}

QHash<qint64, QString> bundleIdentifiersOf(const QList<qint64>& pids) {
    QHash<qint64, QString> identifiers;
    // Many processes share a bundle; each Info.plist is read once per call.
    QHash<QString, QString> identifierOfBundle;
    for (const qint64 pid : pids) {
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
            identifiers.insert(pid, *cached);
    }
    return identifiers;
}

namespace {

// A registration file holds two short lines; anything larger is not one of ours.
constexpr qsizetype maxRegistrationBytes = 4 * 1024;

std::mutex registryLock;
std::optional<QString> registryOverride;
// Start times of the applications listed, so that a number reused after one of them ended is
// never mistaken for it, even once its registration file is gone.
QHash<qint64, quint64> listedStartTimes;

struct Status {
    char state = 0;          // 'R', 'S', ..., 'Z' for a zombie, 'X' for a dead task
    quint64 startTime = 0;   // clock ticks after boot
};

bool isZombieOrDead(const Status& status) {
    return status.state == 'Z' || status.state == 'X';
}

std::optional<quint64> decimal(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 20
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Fields 3 and 22 of /proc/<pid>/stat.
std::optional<Status> statusOf(qint64 pid) {
    const auto bytes = readUpTo(procFile(pid, "stat"), 4096);
    if (!bytes)
        return std::nullopt;
    const QList<QByteArray> fields = ProcessTables::statFields(*bytes);
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    if (fields.size() < 20 || fields[0].size() != 1)
        return std::nullopt;
    const auto startTime = decimal(fields[19]);
    if (!startTime)
        return std::nullopt;
    return Status{fields[0][0], *startTime};
}

// A pid a signal may name: kill() reads 0 and negative numbers as whole process groups.
bool isSingleProcess(qint64 pid) {
    return pid > 0 && pid <= INT_MAX;
}

// The registry holds what decides who gets asked to quit, so every level of it must be this
// user's alone. Made when create is set, checked either way; nothing when it is unsafe.
std::optional<QString> registry(bool create) {
    std::optional<QString> given;
    {
        std::lock_guard guard(registryLock);
        given = registryOverride;
    }
    QStringList levels;
    if (given) {
        levels = {*given};
    } else {
        // The runtime folder goes at logout or restart, and the marks with it.
        const auto runtime = PrivateFiles::runtimeFolder();
        if (!runtime)
            return std::nullopt;
        levels = {*runtime + QStringLiteral("/Brevanto"), *runtime + QStringLiteral("/Brevanto/applications")};
    }
    for (const QString& level : levels) {
        if (!(create ? PrivateFiles::ensurePrivateFolder(level) : PrivateFiles::isPrivateFolder(level)))
            return std::nullopt;
    }
    return levels.last();
}

// Registration files are named by the pid in its plain decimal form; anything else in the folder
// (a file being written, say) is none of ours to read or remove.
std::optional<qint64> pidNamed(const QString& name) {
    bool ok = false;
    const qint64 pid = name.toLongLong(&ok);
    if (!ok || !isSingleProcess(pid) || QString::number(pid) != name)
        return std::nullopt;
    return pid;
}

struct Registration {
    QString bundleID;
    quint64 startTime = 0;
};

QByteArray recordOf(const Registration& registration) {
    return registration.bundleID.toUtf8() + '\n' + QByteArray::number(registration.startTime) + '\n';
}

std::optional<Registration> parseRecord(const QByteArray& bytes) {
    if (bytes.size() > maxRegistrationBytes)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 2 || lines[0].isEmpty())
        return std::nullopt;
    const auto startTime = decimal(lines[1]);
    if (!startTime)
        return std::nullopt;
    return Registration{QString::fromUtf8(lines[0]), *startTime};
}

// One registration file; nothing when it is missing, a link, not a plain file of ours, or malformed.
// The file's identity comes along, so that removing it later cannot remove a newer one.
struct Entry {
    std::optional<Registration> registration;
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<Entry> readEntry(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<Entry> entry;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        entry = Entry{parseRecord(readUpTo(fd, maxRegistrationBytes + 1)), info.st_dev, info.st_ino};
    ::close(fd);
    return entry;
}

// The process may have registered anew under the same name since the entry was read; a check of
// the identity just before unlinking keeps that window to a few instructions.
void removeEntry(const QByteArray& path, const Entry& entry) {
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && info.st_dev == entry.device && info.st_ino == entry.inode)
        ::unlink(path.constData());
}

QString entryPath(const QString& folder, qint64 pid) {
    return folder + u'/' + QString::number(pid);
}

// The start time the process had when it was registered: as listed here, else as its file says.
std::optional<quint64> registeredStartTime(qint64 pid) {
    {
        std::lock_guard guard(registryLock);
        const auto listed = listedStartTimes.constFind(pid);
        if (listed != listedStartTimes.constEnd())
            return *listed;
    }
    const auto folder = registry(false);
    if (!folder)
        return std::nullopt;
    const auto entry = readEntry(QFile::encodeName(entryPath(*folder, pid)));
    if (!entry || !entry->registration)
        return std::nullopt;
    return entry->registration->startTime;
}

// Through syscall(): the C library's own declarations of these are unusable from C++ here.
int openProcess(qint64 pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool signalProcess(int process, qint64 pid, int signal) {
#ifdef SYS_pidfd_send_signal
    if (process >= 0)
        return ::syscall(SYS_pidfd_send_signal, process, signal, nullptr, 0u) == 0;
#endif
    return ::kill(pid_t(pid), signal) == 0;
}

bool isAcceptableIdentifier(const QString& bundleID) {
    // Lines separate the fields of the file, and the whole must fit its cap.
    return !bundleID.isEmpty() && bundleID.size() <= 1024
        && std::none_of(bundleID.begin(), bundleID.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

}

bool registerApplication(const QString& bundleID) {
    if (!isAcceptableIdentifier(bundleID))
        return false;
    const auto folder = registry(true);
    const qint64 self = ::getpid();
    const auto status = statusOf(self);
    if (!folder || !status)
        return false;
    // Written whole and renamed into place: a lister never sees half a file and takes it for stale.
    return PrivateFiles::writeFile(entryPath(*folder, self), recordOf({bundleID, status->startTime}));
}

void unregisterApplication() {
    if (const auto folder = registry(false))
        ::unlink(QFile::encodeName(entryPath(*folder, ::getpid())).constData());
}

QList<qint64> applications(const QString& bundleID) {
    const auto folder = registry(false);
    if (!folder)
        return {};
    QList<qint64> found;
    QHash<qint64, quint64> startTimes;
    const QStringList names =
        QDir(*folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const auto pid = pidNamed(name);
        if (!pid)
            continue;
        const QByteArray path = QFile::encodeName(entryPath(*folder, *pid));
        const auto entry = readEntry(path);
        if (!entry)
            continue;
        const auto status = statusOf(*pid);
        const bool running = entry->registration && status && !isZombieOrDead(*status)
            && status->startTime == entry->registration->startTime;
        if (!running) {
            removeEntry(path, *entry);
            continue;
        }
        if (entry->registration->bundleID == bundleID) {
            found.append(*pid);
            startTimes.insert(*pid, entry->registration->startTime);
        }
    }
    std::lock_guard guard(registryLock);
    listedStartTimes.insert(startTimes);
    return found;
}

bool terminate(qint64 pid) {
    if (!isSingleProcess(pid))
        return false;
    const auto expected = registeredStartTime(pid);
    if (!expected)
        return false;
    // A descriptor of the process pins it: checked through /proc after it is open, the signal
    // cannot reach another process that took the number in between. Kernels without one fall
    // back to kill() and that short window.
    const int process = openProcess(pid);
    if (process < 0 && errno == ESRCH)
        return false;
    const auto status = statusOf(pid);
    bool sent = false;
    if (status && !isZombieOrDead(*status) && status->startTime == *expected)
        sent = signalProcess(process, pid, SIGTERM);
    if (process >= 0)
        ::close(process);
    return sent;
}

bool isTerminated(qint64 pid) {
    if (!isSingleProcess(pid))
        return true;
    const auto status = statusOf(pid);
    if (!status)
        return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    if (isZombieOrDead(*status))
        return true;
    const auto expected = registeredStartTime(pid);
    return expected && *expected != status->startTime;
}

void setRegistryForTesting(std::optional<QString> folder) {
    std::lock_guard guard(registryLock);
    registryOverride = std::move(folder);
    listedStartTimes.clear();
}

}
