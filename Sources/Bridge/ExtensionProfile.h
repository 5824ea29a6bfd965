#pragma once

#include "BrowserData/Profile.h"

#include <QString>

#include <optional>
#include <vector>

// Which profile a connected extension runs in, found in the profiles' own files; a message from
// an extension does not say. Both lookups only read, keep nothing, and give the first match in
// the order of profiles, or nothing.
namespace BrowserExtension {

// With firefox: the Firefox profile (never a container) whose prefs.js holds that add-on instance
// identifier (at least 32 hexadecimal digits or "-", found in lower case). Without: the Chromium
// profile whose extension storage (".log" and ".ldb" files under "Local Extension Settings/<id>")
// holds the token (at least 20 letters, digits or "-", case kept). An identifier or token of
// another form reads no file.
ProfilePtr profile(const QString& token, const std::optional<QString>& firefox,
                   const std::vector<ProfilePtr>& profiles);

// The Safari profile for the identifier the Safari handler sends: "" is the default profile, else
// a profile whose id equals it ignoring case, else the profile Safari's own files map that
// extension profile identifier to.
ProfilePtr safariProfile(const QString& id, const std::vector<ProfilePtr>& profiles);

}
