#pragma once

#include "BrowserData/Facts.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary home for one test: Paths, the cache folder and the folder of private database
// copies all point inside it, and nothing of the real user's is touched. The shared public
// suffix list is the seed copy of the published list. Applications are looked for only inside
// it too: no bundle folder is scanned, the XDG data folders (XDG_DATA_HOME, XDG_DATA_DIRS)
// are its ".local/share", "usr/local/share" and "usr/share", and the configuration folders
// (XDG_CONFIG_HOME, XDG_CONFIG_DIRS) its ".config" and "etc/xdg", and the state folder
// (XDG_STATE_HOME) its ".local/state" -- set in the environment, so child
// processes of the test see the same (BREVANTO_APPLICATION_FOLDERS is empty for them).
class TestHome {
public:
    TestHome();
    ~TestHome();

    QString path() const { return dir_.path(); }
    QString cache() const { return dir_.path() + QStringLiteral("/.cache/Brevanto"); }
    // Where query makes its private copies; empty again after every read.
    QString privateCopies() const { return dir_.path() + QStringLiteral("/private"); }

    // Writes bytes to a file under the home, making its folders.
    QString write(const QString& relative, const QByteArray& bytes) const;
    QString makeFolder(const QString& relative) const;
    // A folder of the home (made when missing) that only this user may enter, as a private
    // temporary or runtime folder is.
    QString makePrivateFolder(const QString& relative) const;
    // Writes an executable that does nothing, for desktop entries to name.
    QString program(const QString& relative) const;

private:
    QTemporaryDir dir_;
};

// Visits as "host kind" lines ("a.example link"), for comparing what a reader found.
QStringList describe(const QList<Visit>& visits);

// Every hop of facts, page visits and steps alike, in the order forEachHop hands them over.
QList<Visit> hops(const Facts& facts);

// A desktop entry's text: an application named name that runs exec and handles the MIME types,
// with any further lines of the "[Desktop Entry]" group.
QByteArray desktopEntry(const QString& name, const QString& exec,
                        const QString& mimeTypes = "text/html;x-scheme-handler/http;x-scheme-handler/https;",
                        const QString& more = {});
