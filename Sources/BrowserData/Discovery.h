#pragma once

#include "BrowserData/Profile.h"
#include "Platform/DesktopEntries.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Every installed browser of the Chromium family, Firefox and Safari that opens https links,
// each with its profiles; the simulated browsers while the simulated world is active.
// Both layouts are listed: bundles first (AppRegistry), then desktop entries (DesktopEntries),
// one copy per bundle identifier. Never fails: what cannot be read is left out.
std::vector<BrowserPtr> discoverBrowsers();

// The same browsers in the same order, with the installed ones that have no profile yet among
// them (a well-known browser never started has no data folder): where a link that has no profile
// to go to opens. Never fails.
std::vector<BrowserPtr> installedBrowsers();

// The simulated world's Chrome, Firefox and Safari, whatever their profile counts.
std::vector<BrowserPtr> simulatedBrowsers(const QString& root);

// An application copy inside the user's caches ("Library/Caches" or ".cache"): a tool's own
// copy of a browser, never the user's browser.
bool isToolCopy(const QString& application);

// The known-browser list: bundle identifier → its entry ("type", "config_dir_relative").
QHash<QString, QJsonObject> knownBrowserList();

// Family and data folder of an application the list does not place, from its own files.
std::optional<std::pair<Family, QString>> guessFamilyAndData(const QString& application);

// Family and data folder of a desktop entry the well-known table does not place, from the files
// of the program it runs: a program with an application.ini beside it is of the Firefox family,
// its data ~/.<vendor>/<name>, ~/.<name> or ~/.config/<vendor>/<name> (lower case, from the
// section "App"), the first holding profiles.ini; otherwise a Chromium-family browser keeps "Local State" with "profile"."info_cache"
// in ~/.config/<name>, as written or in lower case, where name is the entry's Name, its id without
// ".desktop" or the program's file name. A well-known browser's data folder (wellKnownDataFolders)
// never qualifies, whatever the entry calls itself. Nothing when no folder qualifies.
std::optional<std::pair<Family, QString>> guessDesktopFamilyAndData(const DesktopEntry& entry);

// An application's CFBundleShortVersionString, or "?".
QString applicationVersion(const QString& application);
// An application's CFBundleName, else its file name without the extension.
QString applicationName(const QString& application);
