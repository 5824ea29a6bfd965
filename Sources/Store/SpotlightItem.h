#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace Spotlight {

// One of the program's items in the system's search. Its identifier is "profile", a tab and the
// profile's key, or "site", a tab, the key, a tab and the address; keys hold no tab.
struct Item {
    // What a picked item's identifier names: the profile's key, and the address of a site item.
    struct Target {
        QString key;
        std::optional<QString> url;
        bool operator==(const Target&) const = default;
    };
    // Nothing for an identifier of any other shape.
    static std::optional<Target> parse(QStringView identifier);
};

}
