#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Installed applications laid out as on macOS: bundles ("X.app" with Contents/Info.plist) in
// /Applications, the user's ~/Applications and folders registered for them, one level of
// subfolders deep. Applications installed the Linux way are Platform/DesktopEntries.
namespace AppRegistry {

// The folders scanned, in order: /Applications and ~/Applications, or, when the environment
// sets BREVANTO_APPLICATION_FOLDERS, the folders it lists (":"-separated; empty: none).
QStringList folders();

// Tests scan folders of their own instead; nothing goes back to the system's.
void setFoldersForTesting(std::optional<QStringList> folders);

// Every application bundle with a readable Info.plist, in the order below.
QStringList bundles();

// Every application bundle whose CFBundleURLTypes name the scheme (case-insensitive), in a
// stable order: folder by folder, bundles by name within a folder.
QStringList applicationsOpening(QStringView scheme);

// The copy the system prefers for a bundle identifier: the highest CFBundleShortVersionString
// (compared number by number), the first in scan order on a tie; nothing when none is installed.
std::optional<QString> applicationFor(QStringView bundleID);

}
