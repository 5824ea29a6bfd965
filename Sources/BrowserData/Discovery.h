#pragma once

#include "BrowserData/Profile.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Every installed browser of the Chromium family, Firefox and Safari that opens https links,
// each with its profiles; the simulated browsers while the simulated world is active.
// Never fails: what cannot be read is left out.
std::vector<BrowserPtr> discoverBrowsers();

// The simulated world's Chrome, Firefox and Safari, whatever their profile counts.
std::vector<BrowserPtr> simulatedBrowsers(const QString& root);

// An application copy inside the user's caches ("Library/Caches" or ".cache"): a tool's own
// copy of a browser, never the user's browser.
bool isToolCopy(const QString& application);

// The known-browser list: bundle identifier → its entry ("type", "config_dir_relative").
QHash<QString, QJsonObject> knownBrowserList();

// Family and data folder of an application the list does not place, from its own files.
std::optional<std::pair<Family, QString>> guessFamilyAndData(const QString& application);

// An application's CFBundleShortVersionString, or "?".
QString applicationVersion(const QString& application);
// An application's CFBundleName, else its file name without the extension.
QString applicationName(const QString& application);
