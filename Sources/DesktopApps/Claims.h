#pragma once

#include "DesktopApps/DesktopApps.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Web domains that installed apps claim, and handing a link to an app.
namespace DesktopApps {

// One app's claim on web domains: each an exact host, or "*." and a domain for it and every
// host below it.
struct Claim {
    DesktopApp app;
    QStringList domains;   // as the scan gives them: lower case, each once, ascending

    // Whether a domain covers the host (lower case, as hostOf gives it). Letter case counts.
    bool covers(const QString& host) const;

    bool operator==(const Claim&) const = default;
};

// One claim per app that claims a domain, in the order given; background-only apps too.
std::vector<Claim> claims(const std::vector<Installed>& installed);

// Called exactly once, possibly on another thread than the one that asked.
using Done = std::function<void(bool)>;

// Opens the link only in an app that claims it, never in a browser, and tells whether an app
// took it. Nothing here can open a link that way, so the answer is false and the caller routes
// the link on; the simulated world answers true and opens nothing.
void openClaimed(const QString& link, const Done& done);

// Opens the link with the app at this location (an "X.app" folder or a desktop entry file)
// and tells whether it started; the simulated world answers true and opens nothing.
void open(const QString& link, const QString& in, const Done& done);

}
