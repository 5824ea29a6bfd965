#pragma once

#include "BrowserData/Profile.h"
#include "Ranking/PageIndex.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>
#include <variant>

// One offer or decision of the store: a profile to open, with the link and why. The panel lists
// choices by their identifier, which every new choice gets afresh.
struct Choice {
    QUuid id = QUuid::createUuid();
    ProfilePtr profile;
    std::optional<QString> url;   // none: the profile opens without a link
    QString status;               // "your rule", "open now", "signed in", ...
    QStringList reasons;          // strongest first
    std::optional<Page> page;     // the visited page this choice stands for, in page results
    bool privately = false;

    // The profile for the link, with its status and reasons.
    static Choice of(ProfilePtr profile, std::optional<QString> url, QString status, QStringList reasons = {}) {
        Choice choice;
        choice.profile = std::move(profile);
        choice.url = std::move(url);
        choice.status = std::move(status);
        choice.reasons = std::move(reasons);
        return choice;
    }
};

// What the panel shows: the picker for one link, the home view, or the results for the query.
// Two modes are equal when their cases are, and for the picker their links too.
namespace Modes {
struct Pick {
    QString url;
    bool operator==(const Pick&) const = default;
};
struct Home {
    bool operator==(const Home&) const = default;
};
struct Search {
    bool operator==(const Search&) const = default;
};
}
using Mode = std::variant<Modes::Pick, Modes::Home, Modes::Search>;
