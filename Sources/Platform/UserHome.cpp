#include "Platform/UserHome.h"

#include "Platform/UserDatabase.h"

#include <QDir>

namespace UserHome {

QString folder() {
    // A relative $HOME would move with the working folder: it counts as not set.
    const QString given = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(given))
        return QDir::cleanPath(given);
    if (const QString entry = UserDatabase::homeOfRealUser(); QDir::isAbsolutePath(entry))
        return QDir::cleanPath(entry);
    return QDir::rootPath();
}

}
