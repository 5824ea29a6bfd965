#include "Base/Paths.h"

#include "Platform/BuildInfo.h"
#include "Platform/Log.h"
#include "Platform/PrivateFiles.h"
#include "Platform/UserHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Paths {
namespace {

struct Folders {
    QString home;
    QString cache;
    QString config;
    QString data;
};

std::mutex lock;
std::optional<Folders> folders;
std::optional<QString> preferencesFolder;

// Held while the preferences move, so that no reader finds the new folder before its files.
std::mutex moveLock;
bool moveDone = false;

// An XDG base folder: the variable when it names an absolute path (a relative one counts as not
// set), else its place in the home.
QString xdgFolder(const char* variable, const QString& home, const char* inHome) {
    const QString given = qEnvironmentVariable(variable);
    if (QDir::isAbsolutePath(given))
        return QDir::cleanPath(given);
    return home + u'/' + QLatin1String(inHome);
}

Folders current() {
    std::lock_guard guard(lock);
    if (!folders) {
        // One home for every folder, so that the cache, the browsers' data and the preferences
        // never come from two different homes.
        const QString home = UserHome::folder();
        folders = Folders{home, xdgFolder("XDG_CACHE_HOME", home, ".cache") + QStringLiteral("/Brevanto"),
                          xdgFolder("XDG_CONFIG_HOME", home, ".config"),
                          xdgFolder("XDG_DATA_HOME", home, ".local/share") + QStringLiteral("/Brevanto")};
    }
    return *folders;
}

// The application's own suites: its bundle identifier, or a name below it, with ".plist".
bool isOwnSuiteFile(const QString& name) {
    const QString own = QString::fromLatin1(BuildInfo::bundleIdentifier);
    return name.endsWith(QStringLiteral(".plist"))
        && (name == own + QStringLiteral(".plist") || name.startsWith(own + u'.'));
}

// Puts the file at to with from's bytes and mode, never replacing one there: a second name for
// it where the file system allows, else a copy. False when to exists or cannot be made.
bool placeAt(const QString& from, const QString& to, mode_t mode) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    // Written whole under a temporary name, then given the real one only if it is still free.
    const QString temporary = to + QStringLiteral(".moving");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0600);
    if (fd < 0)
        return false;
    QFile out;
    bool written = out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) && out.write(bytes) == bytes.size()
        && out.flush() && ::fsync(fd) == 0;
    out.close();
    written = written && ::link(temporaryName.constData(), target.constData()) == 0;
    ::unlink(temporaryName.constData());
    return written;
}

// The application's suites from where earlier versions kept them; each is moved once, and a
// file already at the new place is never replaced.
void moveOldPreferences(const QString& from, const QString& to) {
    const QStringList names = QDir(from).entryList(QDir::Files | QDir::Hidden | QDir::System);
    bool folderMade = false;
    for (const QString& name : names) {
        if (!isOwnSuiteFile(name))
            continue;
        const QString old = from + u'/' + name;
        struct stat info {};
        // Only a file of the user's own, never through a link.
        if (::lstat(QFile::encodeName(old).constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid())
            continue;
        if (!folderMade && !(folderMade = PrivateFiles::makeFolders(to)))
            return;
        const QString moved = to + u'/' + name;
        if (!placeAt(old, moved, info.st_mode)) {
            if (QFileInfo::exists(moved))
                Log::info(QStringLiteral("preferences"),
                          QStringLiteral("%1 stays in %2: %3 has its own").arg(name, from, to));
            continue;
        }
        ::unlink(QFile::encodeName(old).constData());
        Log::info(QStringLiteral("preferences"), QStringLiteral("%1 moved from %2 to %3").arg(name, from, to));
    }
}

}

QString home() {
    return current().home;
}
QString appSupport() {
    return current().home + QStringLiteral("/Library/Application Support");
}
QString data() {
    return current().data;
}
QString cache() {
    return current().cache;
}
QString preferences() {
    {
        std::lock_guard guard(lock);
        if (preferencesFolder)
            return *preferencesFolder;
    }
    const QString folder = current().config + QStringLiteral("/Brevanto");
    std::lock_guard guard(moveLock);
    if (!moveDone) {
        moveDone = true;
        moveOldPreferences(macPreferences(), folder);
    }
    return folder;
}
QString macPreferences() {
    return current().home + QStringLiteral("/Library/Preferences");
}

void setPreferencesFolder(std::optional<QString> folder) {
    std::lock_guard guard(lock);
    preferencesFolder = std::move(folder);
}

QString config() {
    return current().config;
}

void setForTesting(const QString& home, const QString& cache) {
    {
        std::lock_guard guard(lock);
        folders =
            Folders{home, cache, home + QStringLiteral("/.config"), home + QStringLiteral("/.local/share/Brevanto")};
        preferencesFolder.reset();
    }
    std::lock_guard moving(moveLock);
    moveDone = false;
}

}

bool isPlainComponent(QStringView name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

bool isSafeRelativePath(QStringView path) {
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0)))
        return false;
    for (QStringView part : path.split(u'/')) {
        if (part == u"..")
            return false;
    }
    return true;
}
