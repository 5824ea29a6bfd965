#pragma once

#include "BrowserData/Profile.h"

#include <QJsonObject>

#include <vector>

// The profiles that a Chromium-family browser lists in its "Local State", in folder-name order,
// leaving out those whose folder is gone. Never fails: an unreadable file gives no profiles.
std::vector<Browser::ProfileFields> chromiumProfiles(const Browser& browser);

// A profile's display name from its "Local State" entry; fallback is its folder name.
QString chromiumDisplayName(const QJsonObject& entry, const QString& fallback);

// The Google account the profile is signed in with, or "" (no account, or an Edge account).
QString googleAccountEmail(const QJsonObject& entry);
