#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <unordered_map>
#include <vector>

// One profile's facts from its family's reader, with its open and recently closed tabs.
FactsPtr loadFacts(const Profile& profile);

// Every profile's facts, loaded in parallel; bookmarks are read only when asked for.
// Keyed by the profile's identity.
std::unordered_map<ProfilePtr, FactsPtr> loadAllFacts(const std::vector<ProfilePtr>& profiles, bool bookmarks);
