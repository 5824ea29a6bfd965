#pragma once

#include "BrowserData/Profile.h"

#include <QStringList>

#include <vector>

// File names (relative to a browser's data folder or a profile folder) whose change means new
// history; a name ending in "/" stands for every entry of that folder.
const QStringList& historyFiles();
// Every other file the readers use.
const QStringList& otherFiles();

// The newest modification time (seconds since 1970, with its fraction) among the named files,
// their "-wal" and "-journal" files, in every browser's data folder and profile folder;
// 0 when none exists. Only file status is asked for; nothing is opened.
double filesStamp(const std::vector<BrowserPtr>& browsers, const QStringList& names);
