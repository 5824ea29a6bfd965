#include "Diagnostics/Crash.h"

#include "Base/ReadFile.h"
#include "Platform/Clock.h"
#include "Platform/PrivateFiles.h"
#include "Ranking/SignInLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Crash {
namespace {

struct Entry {
    double time = 0;   // seconds since 1970 when the link arrived
    QString url;
};

// The journal is a few lines long; anything much larger is not ours.
constexpr qint64 journalCap = 1 << 20;

std::mutex journalLock;

QList<Entry> readJournal() {
    QList<Entry> entries;
    const auto bytes = readFile(pendingFile(), journalCap);
    if (!bytes)
        return entries;
    for (const QString& line : QString::fromUtf8(*bytes).split(u'\n', Qt::SkipEmptyParts)) {
        QStringView rest(line);
        while (rest.startsWith(u' '))
            rest = rest.mid(1);
        const qsizetype space = rest.indexOf(u' ');
        if (space <= 0 || space + 1 == rest.size())
            continue;
        bool ok = false;
        const double time = rest.left(space).toDouble(&ok);
        // An infinite time would never grow old.
        if (!ok || !std::isfinite(time))
            continue;
        entries.append({time, rest.mid(space + 1).toString()});
    }
    return entries;
}

bool isFresh(const Entry& entry, double now) {
    return now - entry.time < leftoverAge;
}

// The caches folder is made by the list downloads with the default mode; once it holds links it
// must be the user's alone. Only a real folder of ours is tightened, never through a link.
bool makePrivate(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    if (PrivateFiles::ensurePrivateFolder(path))
        return true;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
        ::fchmod(fd, 0700);
    ::close(fd);
    return PrivateFiles::isPrivateFolder(path);
}

// Entries that have grown too old to route again leave the file at every write.
void writeJournal(const QList<Entry>& entries, double now) {
    QStringList lines;
    for (const Entry& entry : entries) {
        if (isFresh(entry, now))
            lines.append(QString::number(entry.time, 'f', QLocale::FloatingPointShortest) + u' ' + entry.url);
    }
    const QString path = pendingFile();
    if (lines.isEmpty()) {
        QFile::remove(path);
        return;
    }
    if (makePrivate(QFileInfo(path).path()))
        PrivateFiles::writeFile(path, lines.join(u'\n').toUtf8());
}

}

void linkReceived(const QString& link) {
    // A sign-in link may carry a one-time token, which is kept nowhere; a line break would split
    // the link into lines that read back as other links.
    if (link.isEmpty() || link.contains(u'\n') || looksLikeSignInLink(link))
        return;
    std::lock_guard guard(journalLock);
    const double now = Clock::now();
    QList<Entry> entries = readJournal();
    entries.append({now, link});
    writeJournal(entries, now);
}

void linkHandled(const QString& link) {
    std::lock_guard guard(journalLock);
    QList<Entry> entries = readJournal();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].url == link) {
            entries.removeAt(i);
            break;
        }
    }
    writeJournal(entries, Clock::now());
}

Leftovers leftovers() {
    std::lock_guard guard(journalLock);
    const double now = Clock::now();
    Leftovers links;
    for (const Entry& entry : readJournal()) {
        // An entry dated after now is no link that arrived before this start (a planted file,
        // or a clock set back since): it is dropped, never opened.
        if (!isFresh(entry, now) || entry.time > now)
            continue;
        (links.reopen.size() < leftoversReopened ? links.reopen : links.offer).append(entry.url);
    }
    writeJournal({}, now);
    return links;
}

}
