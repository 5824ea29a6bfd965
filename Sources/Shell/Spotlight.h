#pragma once

#include "BrowserData/Profile.h"
#include "Ranking/Index.h"
#include "Store/SpotlightItem.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// The program's profiles and each profile's most visited sites in the system's search, so that a
// profile's or a site's name offers a new window in that profile, or the site in it. The items
// go to the search index stand-in (Platform/SearchIndex); the system is touched only when the
// items' identifiers or descriptions change. Main thread only.
namespace Spotlight {

// Every item belongs to this domain.
inline const QString domain = QStringLiteral("com.quorvel.brevanto.sites");
inline constexpr int sitesPerProfile = 25;
inline constexpr int thumbnailSize = 128;

// For each profile of the index, in its order: the profile's item, then one item for each of its
// top sites, in the order the index ranks them.
std::vector<Item> items(const Index& index);

// Hands the index's items to the system, replacing all of the domain's, unless their identifiers
// and descriptions are those handed over last time.
void update(const Index& index);

// Forgets what was handed over and removes every item of the domain.
void clear();

// The thumbnail of a browser's items: the program's icon with the browser's in the lower right
// quarter, as 128 by 128 PNG bytes, made once per browser; nothing when neither icon can be read.
std::optional<QByteArray> icon(const Browser& browser);

// Forgets what was handed over and the thumbnails made.
void resetForTesting();

}
