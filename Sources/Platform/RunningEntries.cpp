#include "Platform/RunningEntries.h"

#include "Platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What a process runs: its executable and its first two arguments.
struct Process {
    QString executable;
    QString first;
    QString second;
};

QString resolved(const QString& path) {
    if (!path.startsWith(u'/'))
        return {};
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return path;
    return QFile::decodeName(buffer);
}

bool isScript(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

QString fileName(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}

std::optional<Process> processOf(qint64 pid) {
    if (pid <= 0)
        return std::nullopt;
    const QString folder = ProcessTables::procFolder() + u'/' + QString::number(pid);
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(QFile::encodeName(folder + QStringLiteral("/exe")).constData(), target, sizeof target);
    // Unreadable for other users' processes and kernel threads; a full buffer may be cut short.
    if (length <= 0 || std::size_t(length) >= sizeof target)
        return std::nullopt;
    Process process;
    process.executable = QFile::decodeName(QByteArray(target, length));
    // An executable replaced since the process started is still the program it runs.
    if (process.executable.endsWith(QStringLiteral(" (deleted)")))
        process.executable.chop(10);
    QFile commandLine(folder + QStringLiteral("/cmdline"));
    if (commandLine.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // Only the first two arguments matter.
        const QList<QByteArray> arguments = ProcessTables::leadingArguments(commandLine.read(8192), 2);
        process.first = QFile::decodeName(arguments.value(0));
        process.second = QFile::decodeName(arguments.value(1));
    }
    return process;
}

// The installed entries keyed the four ways a process may name them.
class EntryIndex {
public:
    explicit EntryIndex(std::vector<DesktopEntry> entries) : entries_(std::move(entries)) {
        std::vector<int> order(entries_.size());
        for (int i = 0; i < int(order.size()); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return entries_[a].command.size() < entries_[b].command.size(); });
        for (const int i : order) {
            const QStringList& command = entries_[i].command;
            const QString program = resolved(command.front());
            // "Exec=interpreter /path/script": the script is the application, not its interpreter.
            if (command.size() > 1 && command[1].startsWith(u'/') && QFileInfo(command[1]).isFile()) {
                scripts_[resolved(command[1])].append(i);
                continue;
            }
            programs_[program].append(i);
            if (isScript(program)) {
                scripts_[program].append(i);
                wrappers_[fileName(program)].append(i);
                if (fileName(command.front()) != fileName(program))
                    wrappers_[fileName(command.front())].append(i);
            }
        }
    }

    // The entries that fit, by the first rule that finds any.
    QList<int> match(const Process& process) const {
        if (const auto found = scripts_.constFind(resolved(process.second)); found != scripts_.constEnd())
            return *found;
        if (const auto found = programs_.constFind(process.executable); found != programs_.constEnd())
            return *found;
        const QString first = resolved(process.first);
        if (const auto found = programs_.constFind(first); found != programs_.constEnd())
            return *found;
        if (const auto found = scripts_.constFind(first); found != scripts_.constEnd())
            return *found;
        if (const auto found = wrappers_.constFind(fileName(process.executable)); found != wrappers_.constEnd())
            return *found;
        return {};
    }

    const DesktopEntry& entry(int i) const { return entries_[std::size_t(i)]; }

private:
    std::vector<DesktopEntry> entries_;
    QHash<QString, QList<int>> programs_;
    QHash<QString, QList<int>> scripts_;
    QHash<QString, QList<int>> wrappers_;
};

// The applications folders, when each last changed and, while that was a moment ago, how many
// names it holds: a new or removed entry changes the time, and the count also within one tick of
// the file system's clock. A folder that changed longer ago is not listed: every later change
// gives it a later time.
QStringList stamp() {
    constexpr time_t recentSeconds = 2;
    const time_t now = ::time(nullptr);
    QStringList parts;
    for (const QString& folder : DesktopEntries::folders()) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0) {
            parts << folder + QStringLiteral(":none");
            continue;
        }
        QString part = folder + QStringLiteral(":%1.%2").arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
        if (now - info.st_mtim.tv_sec < recentSeconds) {
            const qsizetype names =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted).size();
            part += QStringLiteral(":%1").arg(names);
        }
        parts << part;
    }
    return parts;
}

std::mutex indexLock;
QStringList indexStamp;
std::shared_ptr<const EntryIndex> indexMade;

std::shared_ptr<const EntryIndex> currentIndex() {
    const QStringList now = stamp();
    {
        std::lock_guard guard(indexLock);
        if (indexMade && indexStamp == now)
            return indexMade;
    }
    // Read outside the lock: every entry of a full applications folder takes a while.
    auto made = std::make_shared<const EntryIndex>(DesktopEntries::installed());
    std::lock_guard guard(indexLock);
    indexStamp = now;
    indexMade = made;
    return made;
}

}

namespace RunningEntries {

std::optional<DesktopEntry> entryOfProcess(qint64 pid) {
    const auto process = processOf(pid);
    if (!process)
        return std::nullopt;
    const auto index = currentIndex();
    const QList<int> found = index->match(*process);
    if (found.isEmpty())
        return std::nullopt;
    return index->entry(found.front());
}

QList<std::pair<qint64, DesktopEntry>> processes() {
    const auto index = currentIndex();
    QList<std::pair<qint64, DesktopEntry>> result;
    for (const qint64 pid : ProcessTables::processIds()) {
        const auto process = processOf(pid);
        if (!process)
            continue;
        const QList<int> found = index->match(*process);
        if (!found.isEmpty())
            result.append({pid, index->entry(found.front())});
    }
    return result;
}

QSet<QString> ids() {
    QSet<QString> result;
    for (const QSet<QString>& each : idsOf(ProcessTables::processIds()))
        result.unite(each);
    return result;
}

QHash<qint64, QSet<QString>> idsOf(const QList<qint64>& pids) {
    const auto index = currentIndex();
    QHash<qint64, QSet<QString>> result;
    for (const qint64 pid : pids) {
        const auto process = processOf(pid);
        if (!process)
            continue;
        const QList<int> found = index->match(*process);
        if (found.isEmpty())
            continue;
        QSet<QString>& ids = result[pid];
        for (const int i : found)
            ids.insert(index->entry(i).id);
    }
    return result;
}

}
