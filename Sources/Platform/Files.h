#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <sys/types.h>

// Reading files from outside safely, and private copies of files that hold cookies and saved
// logins: on Linux the temporary folder is shared by every user, so copies go into a fresh folder
// only its owner can enter.
namespace Files {

// Makes a new folder (mode 0700) named by a fresh UUID in the private base. Nothing when there is
// no private base or the folder cannot be made: copies never go to a shared place instead.
std::optional<QString> makePrivateFolder();

// Opens a file that came from outside for reading. The open never waits (a named pipe without a
// writer would hold it for ever), follows no link at the last component unless followLink, and
// gives the descriptor only when it names a regular file, judged on the open descriptor so that
// nothing can be swapped in between; a device or a pipe never is one. -1 otherwise.
int openRegular(const QString& path, bool followLink);

// The bytes of a regular file (opened as above) of at most maxBytes, never more than the size it
// had when opened; nothing when it is missing, of another kind, larger, or cannot be read whole.
std::optional<QByteArray> readRegular(const QString& path, qint64 maxBytes, bool followLink);

// The most copyPrivately copies: far more than any browser database holds.
inline constexpr qint64 copyCap = 8ll << 30;

// Copies source to target, a file that must not exist yet, made with mode 0600. The source must
// be a regular file itself (no link, pipe or device), of at most maxBytes; the copy holds the
// bytes it had when opened. False when the source cannot be read or the copy cannot be written
// whole.
bool copyPrivately(const QString& source, const QString& target, qint64 maxBytes = copyCap);

// Replaces the file at path with bytes, whole or not at all: they are written beside it, each
// write checked as it is made, and renamed over it only once every byte is on disk, so a full
// disk, a file size limit or a folder that cannot be written leaves the old file as it was. The
// new file gets mode when one is given, else the old file's mode (0666 less the umask for a new
// one). Nothing when written; otherwise why not, in a few words: "no space left", "not writable",
// or the system's own words.
std::optional<QString> writeWhole(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode = {});

// Removes a folder and everything in it; failures are ignored.
void removeFolder(const QString& path);

// Where private folders are made: the user's runtime folder (PrivateFiles::runtimeFolder), or
// the folder a test points it at, which it watches.
std::optional<QString> privateBase();
void setPrivateBaseForTesting(std::optional<QString> base);

// Tests run as root, where no file mode stops a read: this makes copyPrivately refuse the
// sources for which the predicate is true. An empty function restores normal copies.
void setCopyRefusalForTesting(std::function<bool(const QString& source)> refuse);

}
