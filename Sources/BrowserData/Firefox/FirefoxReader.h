#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

// Everything one Firefox profile's files tell, or, for a container pseudo-profile, what its
// container owns (its cookies) and what the whole profile shares (link schemes). Never fails.
FactsPtr loadFirefox(const Profile& profile);
