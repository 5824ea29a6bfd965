#pragma once

#include "BrowserData/Profile.h"

#include <QHash>
#include <QList>
#include <QString>

#include <vector>

// One section of an INI file, in file order; sections of one name stay separate.
struct IniSection {
    QString section;
    QHash<QString, QString> values;
};

// A UTF-8 INI file: "[section]" lines and "key=value" lines (";" starts a comment; nothing
// else is trimmed but the two ends of a line). Nothing when the file cannot be read.
QList<IniSection> readINI(const QString& path);

// The containers add-on; while it is active, each of its containers shows as a profile.
inline constexpr const char* containerAddonID = "{c607c8df-14a7-4f28-894f-29e8722976af}";

// The profiles listed in a Firefox-family browser's "profiles.ini", each followed by its
// containers. Never fails: unreadable files give fewer or no profiles.
std::vector<Browser::ProfileFields> firefoxProfiles(const Browser& browser);

// The container pseudo-profiles of a Firefox profile, in the order of its "containers.json".
std::vector<Browser::ProfileFields> containers(const Browser::ProfileFields& profile);
