/*
 * Boils the state of many browser files down to one number, so that a caller can compare two
 * stamps instead of reading databases. filesStamp gathers the folders of the given browsers,
 * combines each with the given names and keeps the latest modification time that stat reports. The
 * two name lists are built on first use and shared afterwards.
 */
#include "BrowserData/FileStamps.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

const QStringList& historyFiles() {
    static const QStringList names = {
        QStringLiteral("History"),         QStringLiteral("Shortcuts"), QStringLiteral("places.sqlite"),
        QStringLiteral("History.db"),      QStringLiteral("Sessions/"), QStringLiteral("Bookmarks"),
        QStringLiteral("Bookmarks.plist"),
    };
    return names;
}

const QStringList& otherFiles() {
    static const QStringList names = {
        QStringLiteral("Cookies"),
        QStringLiteral("Network/Cookies"),
        QStringLiteral("Login Data"),
        QStringLiteral("Login Data For Account"),
        QStringLiteral("Web Data"),
        QStringLiteral("DIPS"),
        QStringLiteral("Device Bound Sessions"),
        QStringLiteral("cookies.sqlite"),
        QStringLiteral("logins.json"),
        QStringLiteral("containers.json"),
        QStringLiteral("sessionstore-backups/recovery.jsonlz4"),
        QStringLiteral("sessionstore.jsonlz4"),
        QStringLiteral("SafariTabs.db"),
    };
    return names;
}

namespace {

// The file's own modification time, following a link; nothing when it has no status.
std::optional<double> modified(const QString& path) {
    struct stat info {};
    // A missing file is the normal case here, since the names of different browser families are
    // tried in each folder.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds and nanoseconds become one number: 1700000000 s and 250000000 ns give 1700000000.25,
    // so two changes within one second can still differ.
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

}

double filesStamp(const std::vector<BrowserPtr>& browsers, const QStringList& names) {
    // A set, because several profiles can share one folder: a Firefox container has the path of
    // the profile it belongs to.
    QSet<QString> folders;
    for (const auto& browser : browsers) {
        folders.insert(browser->data());
        for (const auto& profile : browser->profiles())
            folders.insert(profile->path());
    }

    double stamp = 0;
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            QStringList relative;
            if (name.endsWith(u'/')) {
                // One level only: a subfolder counts by its own time, not by what it holds.
                const QStringList entries =
                    QDir(folder + u'/' + name)
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
                // The name keeps its slash, so "Sessions/" and an entry "a" give "Sessions/a",
                // again relative to the folder.
                for (const QString& entry : entries)
                    relative.append(name + entry);
            } else {
                relative.append(name);
            }
            for (const QString& path : relative) {
                // With write-ahead logging SQLite puts new data into the "-wal" file and can leave
                // the main file untouched until a checkpoint, so the main file's time alone would
                // miss fresh visits. The empty suffix stands for the file itself.
                for (const char* suffix : {"", "-wal", "-journal"}) {
                    if (const auto time = modified(folder + u'/' + path + QLatin1String(suffix)))
                        stamp = std::max(stamp, *time);
                }
            }
        }
    }
    return stamp;
}
