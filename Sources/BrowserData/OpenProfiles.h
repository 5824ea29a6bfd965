#pragma once

#include "BrowserData/Profile.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <unordered_map>
#include <vector>

// Which profiles are open now: running Chromium browsers' active profiles (the last used one
// ranked 0) and Firefox profiles whose lock is held. Never fails.
OpenMap openProfiles(const std::vector<BrowserPtr>& browsers);

// The folder name of the profile used last, from the "profile" object of a Local State.
std::optional<QString> chromiumLastUsed(const QJsonObject& profile);

// The process holding each (non-container) Firefox profile's lock.
std::unordered_map<ProfilePtr, qint32> firefoxProcesses(const Browser& browser);

// Chromium profile folder name → the name the browser shows in its window titles.
QHash<QString, QString> chromiumTitleNames(const Browser& browser);
