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

// Notices browsers whose update moved or dropped the profiles we read, comparing each
// browser's version with the one remembered from the previous check.
BrowserCheck checkBrowsers(const std::vector<BrowserPtr>& browsers, const QHash<QString, QString>& seen);
