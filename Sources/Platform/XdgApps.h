#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Registering an application the XDG way, in the user's own folders: its desktop entry, the
// default applications of mimeapps.list (the XDG MIME Applications rules) and an autostart entry.
// Nothing here needs xdg-utils. Files are replaced atomically, never written through a link.
namespace XdgApps {

// $XDG_CONFIG_HOME when it is absolute, else the real user's home + "/.config".
QString configHome();
// Where the user's own desktop entries go: the first of DesktopEntries::folders().
QString userApplications();
// Where the user's autostart entries go: configHome() + "/autostart".
QString autostart();

// An Exec value running the arguments, each quoted by the desktop entry rules (with "%%" for a
// percent sign), followed by the field code when one is given ("%U"). Nothing when an argument is
// empty or holds a control character, which no Exec line can carry.
std::optional<QString> execLine(const QStringList& arguments, const QString& fieldCode = {});

// The text of an application entry: Type, Name, Exec and, when given, MimeType.
QByteArray entryText(const QString& name, const QString& exec, const QStringList& mimeTypes = {});

// Writes a file of the user's (mode 0600), making missing folders (0700). Nothing on success,
// else why it failed.
std::optional<QString> writeUserFile(const QString& path, const QByteArray& bytes);

// Removes a file; one that is already gone counts as removed. Nothing on success, else why not.
std::optional<QString> removeUserFile(const QString& path);

// The text of a mimeapps.list with id as the default application of each type: an existing line
// for a type in [Default Applications] is replaced (later ones for it dropped), missing types are
// added at the end of that group, the group is added when there is none; every other line stays.
QByteArray withDefaults(const QByteArray& text, const QString& id, const QStringList& types);

// Makes id the user's default application for the types: in configHome()/mimeapps.list, and in
// the current desktops' own lists there ("<desktop>-mimeapps.list") when they exist, since those
// come first. A list that exists but cannot be read whole is left alone and reported.
std::optional<QString> setDefault(const QString& id, const QStringList& types);

}
