#include "Base/Paths.h"

#include "Platform/UserDatabase.h"

#include <QDir>
#include <QStandardPaths>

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

Folders current() {
    std::lock_guard guard(lock);
    if (!folders) {
        QString home = UserDatabase::homeOfRealUser();
        if (home.isEmpty())
            home = QDir::homePath();
        QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (caches.isEmpty())
            caches = home + QStringLiteral("/.cache");
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (!QDir::isAbsolutePath(config))
            config = home + QStringLiteral("/.config");
        folders = Folders{home, caches + QStringLiteral("/Brevanto"), QDir::cleanPath(config)};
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
    return current().home + QStringLiteral("/Library/Preferences");
}

QString config() {
    return current().config;
}

void setForTesting(const QString& home, const QString& cache) {
    std::lock_guard guard(lock);
    folders = Folders{home, cache, home + QStringLiteral("/.config")};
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
