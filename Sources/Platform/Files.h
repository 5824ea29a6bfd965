#pragma once

#include <QString>

#include <functional>
#include <optional>

// Private copies of files that hold cookies and saved logins: on Linux the temporary folder is
// shared by every user, so copies go into a fresh folder only its owner can enter.
namespace Files {

// Makes a new folder (mode 0700) named by a fresh UUID in the private base. Nothing when there is
// no private base or the folder cannot be made: copies never go to a shared place instead.
std::optional<QString> makePrivateFolder();

// Copies source to target, a file that must not exist yet, made with mode 0600.
// False when the source cannot be read or the copy cannot be written whole.
bool copyPrivately(const QString& source, const QString& target);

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
