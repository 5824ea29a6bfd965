#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The current user's folders, each computed once on first use.
namespace Paths {

QString home();          // from the user database, never from HOME
QString appSupport();    // home + "/Library/Application Support"
QString cache();         // the user's caches folder + "/Brevanto"; not created here
QString preferences();   // home + "/Library/Preferences", where each user-defaults suite is kept

// Tests give every run its own home and cache folder; nothing restores the real ones.
void setForTesting(const QString& home, const QString& cache);

}

// A name read from a browser file becomes a path only as one plain component.
bool isPlainComponent(QStringView name);

// A path read from a list or a browser's file, used below one of our folders only when it is
// relative and never climbs out ("..").
bool isSafeRelativePath(QStringView path);
