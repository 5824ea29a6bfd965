#pragma once

#include "BrowserData/Profile.h"
#include "Links/OpenerOutcome.h"

#include <optional>

// Safari has no switch that picks a profile: a window of the profile is opened by clicking its
// item in Safari's File menu (through System Events, with the Accessibility permission), and the
// link is then put into that window by script.
namespace Opener {

// Opens the link without choosing a profile and delivers the outcome that goes with reason.
using Fallback = std::function<void(const QString& reason)>;

// The Safari branch of open: delivers the outcome for a Safari profile and link (a web link, when
// given), or leaves it to fallback.
void openSafari(const ProfilePtr& profile, const std::optional<QString>& url, Completion completion, Fallback fallback);

namespace Scripts {
// Clicks the File menu's item "New <name> Window", else the first item whose name contains name.
QString safariMenu(const QString& profileName);
// Sets the address of the front window's current tab.
QString safariLink(const QString& link);
}

}
