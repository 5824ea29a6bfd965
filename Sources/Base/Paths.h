#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The current user's folders, each computed once on first use.
namespace Paths {

QString home();   // $HOME when absolute, else the user database's (UserHome)
// home + "/Library/Application Support", where browsers laid out the macOS way keep their data.
QString appSupport();
// The application's own data, not created here: $XDG_DATA_HOME when it is an absolute path, else
// home + "/.local/share", + "/Brevanto".
QString data();
// The user's caches folder + "/Brevanto", not created here: $XDG_CACHE_HOME when it is an
// absolute path, else home + "/.cache".
QString cache();
// Where each user-defaults suite is kept: config() + "/Brevanto", or the folder set by
// setPreferencesFolder. The first call that gives config()'s folder moves the application's
// suites found in macPreferences() there (each file as it is; one already at the new place is
// never replaced, and the old one then stays where it is).
QString preferences();
// home + "/Library/Preferences": where macOS keeps its own suites (the symbolic hot-key table),
// and where earlier versions kept the application's.
QString macPreferences();
// The user's configuration folder, where the Chromium family keeps its data on Linux:
// $XDG_CONFIG_HOME when it is an absolute path (the browsers follow it too), else home + "/.config".
QString config();

// Puts every suite in folder instead (the simulated world keeps its own in its folder, never
// among the user's); nothing puts the home's folder back.
void setPreferencesFolder(std::optional<QString> folder);

// Tests give every run its own home and cache folder (the configuration and data folders are
// then home + "/.config" and home + "/.local/share", and the preferences the home's again, their
// move not yet made); nothing restores the real ones.
void setForTesting(const QString& home, const QString& cache);

}

// A name read from a browser file becomes a path only as one plain component.
bool isPlainComponent(QStringView name);

// A path read from a list or a browser's file, used below one of our folders only when it is
// relative and never climbs out ("..").
bool isSafeRelativePath(QStringView path);
