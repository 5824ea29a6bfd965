#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <QList>

// The profile's bookmarks with an http or https address and a host, in the store's order.
// Never fails: a file that is missing, damaged or unreadable gives fewer or no bookmarks, and
// nothing is noted as unreadable (bookmarks are an extra, not part of the profile's facts).
// A Firefox container has none of its own; of Safari's profiles only "Default" has any.
QList<Bookmark> loadBookmarks(const Profile& profile);
