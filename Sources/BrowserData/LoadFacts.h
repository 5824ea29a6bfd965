#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <unordered_map>
#include <vector>

// One profile's facts from its family's reader, with its open and recently closed tabs.
FactsPtr loadFacts(const Profile& profile);

// The same with its bookmarks when asked for; never throws: a profile that cannot be loaded
// (out of memory, say) gets empty facts, and the others stay whole.
FactsPtr loadProfileFacts(const Profile& profile, bool bookmarks);

// Every profile's facts, loaded in parallel; bookmarks are read only when asked for.
// Keyed by the profile's identity.
std::unordered_map<ProfilePtr, FactsPtr> loadAllFacts(const std::vector<ProfilePtr>& profiles, bool bookmarks);
