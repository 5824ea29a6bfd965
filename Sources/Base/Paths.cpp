#include "Base/Paths.h"

#include "Platform/UserHome.h"

#include <QDir>

#include <mutex>

namespace Paths {
namespace {

struct Folders {
    QString home;
    QString cache;
    QString config;
};

std::mutex lock;
std::optional<Folders> folders;
std::optional<QString> preferencesFolder;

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
                          xdgFolder("XDG_CONFIG_HOME", home, ".config")};
    }
    return *folders;
}

}

QString home() {
    return current().home;
}
QString appSupport() {
    return current().home + QStringLiteral("/Library/Application Support");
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
    std::lock_guard guard(lock);
    folders = Folders{home, cache, home + QStringLiteral("/.config")};
    preferencesFolder.reset();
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
