#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Spotlight {

// One of the program's items in the system's search. Its identifier is "profile", a tab and the
// profile's key, or "site", a tab, the key, a tab and the address; keys hold no tab.
struct Item {
    QString key;                  // the profile's key
    std::optional<QString> url;   // a site item's address; none for a profile item
    QString title;
    QString about;       // the description the search shows under the title
    QStringList words;   // what the search matches besides the title
    qint64 rank = 0;     // a site's visits; 0 for a profile
    bool operator==(const Item&) const = default;

    QString id() const;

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
