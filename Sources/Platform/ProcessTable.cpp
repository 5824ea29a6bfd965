/*
 * Answers questions about running processes from the files and links below procFolder(). The
 * ProcFileSystem object holds no state: each query asks for the root folder again under procLock,
 * so a folder set by a test takes effect at the next call. The text is picked apart by free
 * functions that are given it as an argument, parentInStat() building on statFields(). The login
 * shells are the exception to this fresh reading: their names are worked out once and kept.
 */
#include "Platform/ProcessTable.h"

#include "Platform/UserDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <limits>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

std::mutex procLock;
QString procOverride;

QString lastComponent(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    // One bounded read is enough here, as the parent field stands near the start of the text. A
    // failed read gives an empty array, which parentInStat() turns into 0.
    return file.read(4096);
}

class ProcFileSystem final : public ProcessTable {
public:
    qint32 parent(qint32 pid) const override {
        if (pid <= 0)
            return 0;
        return ProcessTables::parentInStat(
            readSmallFile(ProcessTables::procFolder() + QStringLiteral("/%1/stat").arg(pid)));
    }

    std::optional<QString> name(qint32 pid) const override {
        if (pid <= 0)
            return std::nullopt;
        const QByteArray link = QFile::encodeName(ProcessTables::procFolder() + QStringLiteral("/%1/exe").arg(pid));
        std::vector<char> buffer(1024);
        const ssize_t length = ::readlink(link.constData(), buffer.data(), buffer.size());
        // readlink cuts a long target short without an error, so a completely filled buffer may
        // hold only part of the path and is refused. It writes no closing NUL either, hence the
        // explicit length below.
        if (length <= 0 || size_t(length) >= buffer.size())
            return std::nullopt;
        QString path = QFile::decodeName(QByteArray(buffer.data(), qsizetype(length)));
        // An executable replaced since the process started is still the one it runs.
        if (path.endsWith(QStringLiteral(" (deleted)")))
            path.chop(10);
        return lastComponent(path);
    }

    QList<qint32> processes() const override {
        QList<qint32> pids;
        for (const qint64 pid : ProcessTables::processIds()) {
            // The shared scan yields 64-bit numbers; one that does not fit this interface is left
            // out, since narrowing it would name a different process.
            if (pid <= std::numeric_limits<qint32>::max())
                pids.append(qint32(pid));
        }
        return pids;
    }
};

}

const ProcessTable& ProcessTable::system() {
    static const ProcFileSystem table;
    return table;
}

namespace ProcessTables {

QString procFolder() {
    std::lock_guard guard(procLock);
    return procOverride.isEmpty() ? QStringLiteral("/proc") : procOverride;
}

void setProcFolderForTesting(const QString& folder) {
    std::lock_guard guard(procLock);
    procOverride = folder;
}

QList<qint64> processIds() {
    QList<qint64> pids;
    DIR* folder = ::opendir(QFile::encodeName(procFolder()).constData());
    if (!folder)
        return pids;
    while (const dirent* entry = ::readdir(folder)) {
        // A process's folder is named by its number in plain decimal; nothing else there is one.
        const char* name = entry->d_name;
        // Asking for 1 to 9 first shuts out "0" and names with leading zeros, as well as ".", ".."
        // and words such as "self".
        if (name[0] < '1' || name[0] > '9')
            continue;
        qint64 pid = 0;
        bool number = true;
        for (const char* digit = name; *digit && number; ++digit) {
            // The bound is tested before the multiplication, so pid stays below about 1.1e13 and
            // cannot overflow. A name like "12a" does spoil pid at the "a", but number is then
            // false and the value is dropped.
            number = *digit >= '0' && *digit <= '9' && pid < (qint64(1) << 40);
            pid = pid * 10 + (*digit - '0');
        }
        if (number)
            pids.append(pid);
    }
    ::closedir(folder);
    std::sort(pids.begin(), pids.end());
    return pids;
}

QList<QByteArray> leadingArguments(QByteArrayView cmdline, int count) {
    QList<QByteArray> arguments;
    while (arguments.size() < count && !cmdline.isEmpty()) {
        // Each NUL ends one argument, so empty ones are kept: "a\0\0b\0" gives "a", "" and "b". A
        // last argument without its NUL, as in a text cut short, still counts.
        const qsizetype end = cmdline.indexOf('\0');
        arguments.append(cmdline.first(end < 0 ? cmdline.size() : end).toByteArray());
        cmdline = end < 0 ? QByteArrayView() : cmdline.sliced(end + 1);
    }
    return arguments;
}

QList<QByteArray> statFields(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    // For "42 (a) b) S 7 42" the fields are "S", "7" and "42", so the parent is at index 1.
    return stat.mid(close + 1).simplified().split(' ');
}

qint32 parentInStat(const QByteArray& stat) {
    const QList<QByteArray> fields = statFields(stat);
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const qint32 parent = fields[1].toInt(&ok);
    return ok && parent > 0 ? parent : 0;
}

QSet<QString> shellNames(const QString& shellsText, const QString& userShell) {
    QSet<QString> names;
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\v\f\r\u0085\u2028\u2029]"));
    for (const QString& line : shellsText.split(breaks, Qt::SkipEmptyParts)) {
        // Comments, blank lines and indented paths fail this test and are skipped.
        if (line.startsWith(u'/'))
            names.insert(lastComponent(line));
    }
    if (!userShell.isEmpty())
        names.insert(lastComponent(userShell));
    return names;
}

const QSet<QString>& loginShells() {
    // The static is initialised by its first caller, and later changes to the file go unseen until
    // the program restarts. An unreadable file still leaves the user's own shell in the set, if
    // one is known.
    static const QSet<QString> names = [] {
        QFile file(QStringLiteral("/etc/shells"));
        const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(1 << 20)) : QString();
        return shellNames(text, UserDatabase::shellOfRealUser());
    }();
    return names;
}

}
