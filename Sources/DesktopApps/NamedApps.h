#pragma once

#include "DesktopApps/DesktopApps.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace DesktopApps {

// An installed app paired with a visited site it is named like.
struct Named {
    DesktopApp app;
    QString site;                  // as given
    std::optional<QString> team;   // the app's signing team, for checking the pair with the site

    bool operator==(const Named&) const = default;
};

// Pairs apps with the sites whose first label (over 2 characters) equals a word of the app: the
// first word of its name, its whole name run together, or one of its schemes made only of
// letters and numbers, with and without their trailing number. Background-only apps are never
// paired. Apps in the order given; each app's sites in ascending text order.
std::vector<Named> named(const std::vector<Installed>& installed, const QSet<QString>& sites);

}
