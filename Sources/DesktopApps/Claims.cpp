#include "DesktopApps/Claims.h"

#include "Base/Url.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <variant>

namespace DesktopApps {
namespace {

// A domain "*.d" covers "d" and everything that ends in ".d"; any other only itself. Hosts
// and domains are compared as written: no case folding, no trailing dot taken off.
bool domainCovers(QStringView domain, QStringView host) {
    if (domain.startsWith(u"*."))
        return host.endsWith(domain.mid(1)) || host == domain.mid(2);
    return host == domain;
}

}

bool Claim::covers(const QString& host) const {
    return std::any_of(domains.begin(), domains.end(),
                       [&](const QString& domain) { return domainCovers(domain, host); });
}

std::vector<Claim> claims(const std::vector<Installed>& installed) {
    std::vector<Claim> result;
    for (const Installed& record : installed) {
        if (!record.claimed.isEmpty())
            result.push_back({record.app, record.claimed});
    }
    return result;
}

void openClaimed(const QString& link, const Done& done) {
    if (Simulation::active()) {
        done(true);
        return;
    }
    // No app here can be asked to take a link only because it claims its domain; with nothing
    // opened, the caller routes the link to a browser profile as for any unclaimed link.
    Q_UNUSED(link);
    done(false);
}

void open(const QString& link, const QString& in, const Done& done) {
    if (Simulation::active()) {
        done(true);
        return;
    }
    // Only a link with a scheme: it cannot begin with "-", so the app never reads it as an option.
    const auto url = Url::parse(link);
    if (!url || !url->scheme()) {
        done(false);
        return;
    }
    // The app runs with the link as its one argument; only whether it started counts.
    const Workspace::Result result = Workspace::current()->openUrls({url->toString()}, in);
    done(std::holds_alternative<Workspace::Launched>(result));
}

}
