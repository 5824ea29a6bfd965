#pragma once

#include "BrowserData/Profile.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

struct BrowserCheck {
    QHash<QString, QString> versions;   // bundle identifier → version ("?" when unknown)
    QStringList problems;               // texts for the user, each ending in "."
};

// A browser's version: its bundle's CFBundleShortVersionString; for a browser installed the Linux
// way, what the browser wrote itself when it last ran: the Chromium family's "Last Version" file in
// its data folder, Firefox's LastVersion in the compatibility.ini of its most recently run profile.
// "?" when none of them tells.
QString browserVersion(const Browser& browser);

// Notices browsers whose update moved or dropped the profiles we read, comparing each
// browser's version with the one remembered from the previous check.
BrowserCheck checkBrowsers(const std::vector<BrowserPtr>& browsers, const QHash<QString, QString>& seen);
