#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Folders and files that are this user's alone. The temporary folder is shared by every user, so
// whatever holds copies of browser data, the registry of our running applications or a socket
// lives in a folder no one else can enter, list or swap for a link.
namespace PrivateFiles {

// Whether path names a real folder (not a link to one) owned by the effective user, with no
// permission for group or others. A trailing "/" does not make a link count.
bool isPrivateFolder(const QString& path);

// The user's runtime folder: $XDG_RUNTIME_DIR when it is absolute and private, otherwise
// standInRuntimeFolder(), made private (with its missing parents) when missing. The choice is
// made once per program, so every part of it agrees on one place; each call checks that place
// again and gives nothing, never another place, when it is not private (or could not be made).
std::optional<QString> runtimeFolder();

// The user's state folder: $XDG_STATE_HOME when it is absolute, else home + "/.local/state".
// Read at each call.
QString stateFolder();
// stateFolder() + "/Brevanto/runtime": a place only this user can own, unlike the temporary folder.
QString standInRuntimeFolder();

// Makes the folder and whichever of its parents are missing, each new one 0700. True when a
// folder is there afterwards (one that was there already is taken as it is).
bool makeFolders(const QString& path);

// Makes one private folder (mode 0700) whose parent exists. A folder already there is accepted
// only when it is private; anything else with the name, a link included, makes it false.
bool ensurePrivateFolder(const QString& path);

// Replaces the file at path with bytes, mode 0600, atomically: readers see the old file or the
// new one whole. False when the folder holding it is not private, when something other than a
// plain file has the name (a link is never written through, nor replaced), or when writing fails;
// no temporary file is left behind.
bool writeFile(const QString& path, const QByteArray& bytes);

// As writeFile, in a folder that the user owns and no one else may write, whoever may read it:
// for files that must sit beside other programs' files in a folder of the user's (a browser's
// native-messaging hosts), where a private folder cannot be asked for.
bool writeOwnedFile(const QString& path, const QByteArray& bytes);

// Writes every byte to fd, again after an interrupted write; false on any other failure.
// Async-signal-safe: it only calls write, so the crash handlers use it too.
bool writeAll(int fd, const char* bytes, qsizetype count);

// Tests point the runtime folder at a folder of their own (checked like any other). Nothing puts
// it back, and the next call chooses afresh from the environment.
void setRuntimeFolderForTesting(std::optional<QString> folder);

}
