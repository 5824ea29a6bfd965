#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the user taught the system about one site, summed up from its learned picks for the
// settings window; made on demand, never stored.
struct LearnedSite {
    // One profile's record on the site.
    struct Pick {
        QString profile;   // the Profile key
        int picks = 0;     // entries with a weight above 0
        int undos = 0;     // entries with a weight below 0 (0 counts as neither)
        double last = 0;   // the latest time among them
        bool operator==(const Pick&) const = default;
    };

    QString site;
    QList<Pick> picks;   // best first: by picks − undos, then the latest first
    QStringList apps;    // the distinct source apps, in plain text order
    double last = 0;     // the latest time among the site's picks

    // The profile that owns the site outright: the first entry, when it was picked at least twice,
    // never undone, and no other profile was ever picked there (other entries may be undos).
    std::optional<QString> steady() const;

    bool operator==(const LearnedSite&) const = default;
};
