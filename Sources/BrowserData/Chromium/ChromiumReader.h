#pragma once

#include "BrowserData/Facts.h"
#include "BrowserData/Profile.h"

#include <QString>

#include <optional>

// Everything one Chromium-family profile's files tell: Preferences and seven databases, each
// read from a private copy. Never fails: what cannot be read is left out, and a database that
// exists but cannot be copied is noted in the facts' unreadable list.
FactsPtr loadChromium(const Profile& profile);

// The site origin of a content-settings key ("https://a.com:443,*" → "https://a.com"): http or
// https only, host lower-cased, the scheme's default port left out.
std::optional<QString> originOf(QStringView pattern);
