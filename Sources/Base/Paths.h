#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The current user's folders, each computed once on first use.
namespace Paths {

QString home();         // $HOME when absolute, else the user database's (UserHome)
QString appSupport();   // home + "/Library/Application Support"
// The user's caches folder + "/Brevanto", not created here: $XDG_CACHE_HOME when it is an
// absolute path, else home + "/.cache".
QString cache();
// Where each user-defaults suite is kept: home + "/Library/Preferences", or the folder set by
// setPreferencesFolder.
QString preferences();
// The user's configuration folder, where the Chromium family keeps its data on Linux:
// $XDG_CONFIG_HOME when it is an absolute path (the browsers follow it too), else home + "/.config".
QString config();

// Puts every suite in folder instead (the simulated world keeps its own in its folder, never
// among the user's); nothing puts the home's folder back.
void setPreferencesFolder(std::optional<QString> folder);

// Tests give every run its own home and cache folder (the configuration folder is then
// home + "/.config", and the preferences the home's again); nothing restores the real ones.
void setForTesting(const QString& home, const QString& cache);

}

// A name read from a browser file becomes a path only as one plain component.
bool isPlainComponent(QStringView name);

// A path read from a list or a browser's file, used below one of our folders only when it is
// relative and never climbs out ("..").
bool isSafeRelativePath(QStringView path);
