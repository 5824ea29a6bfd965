#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// One application installed the Linux way: a desktop entry ("[Desktop Entry]", Type=Application)
// in the "applications" folder of an XDG data folder. Read by a bounded walk of our own (regular
// files of at most 1 MB, linked folders entered once, eight levels deep); GLib parses the key file
// and splits its Exec line by the quoting rules; only the field codes are taken out here.
struct DesktopEntry {
    QString id;               // the desktop file id: its path below "applications", "/" read as "-"
    QString file;             // the entry's file
    QString name;             // Name, in the user's language
    QStringList command;      // the program (found, absolute) and the entry's own arguments, no field codes
    QStringList mimeTypes;    // MimeType, as listed
    QString startupWMClass;   // StartupWMClass: the class its windows carry, when the entry names one

    // Whether MimeType names x-scheme-handler/<scheme> (ASCII letters compared without case).
    bool opens(QStringView scheme) const;
};

namespace DesktopEntries {

// The applications folders in the order they take precedence: $XDG_DATA_HOME (else
// ~/.local/share) then each of $XDG_DATA_DIRS (else /usr/local/share and /usr/share), each with
// "/applications". Read from the environment at every call, so a contained home can set them.
QStringList folders();

// Every usable application entry, one per desktop file id: the first file of an id in folder
// order stands for it, so a user's entry hides the system's, and a hidden one (Hidden=true)
// removes the id. Folder by folder, ids in code-point order within a folder. At most 20,000 files
// and 64 MB are read in all, whatever a folder holds.
std::vector<DesktopEntry> installed();

// The user's default application for a MIME type by the XDG rules: the [Default Applications]
// of each mimeapps.list (a regular file of at most 1 MB; any other is skipped) (the configuration folders, then the applications folders; a desktop's
// own list before the common one), file by file, the first listed id that is installed.
std::optional<DesktopEntry> defaultFor(QStringView mimeType);

// The application entry in one file, its id its file name; nothing when the file is no regular
// file of at most 1 MB, is no application, is hidden, has no Exec line or names a program that
// cannot be found.
std::optional<DesktopEntry> read(const QString& file);

}
