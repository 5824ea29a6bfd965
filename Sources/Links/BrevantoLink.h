#pragma once

#include "BrowserData/Profile.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>
#include <vector>

// A link of the program's own scheme: "brevanto://open?url=…&profile=…&private=1",
// "brevanto://search?q=…", "brevanto://panel". Other programs, scripts and the user send them.
struct BrevantoLink {
    // Open url (an http or https link with a host) in the profile the reference names, or with
    // no url a new window of that profile; at least one of the two is present.
    struct Open {
        std::optional<QString> url;
        std::optional<QString> profile;   // a key or a name, as the link carried it
        bool privately = false;
        bool operator==(const Open&) const = default;
    };
    // Show the panel with this search typed.
    struct Search {
        QString text;
        bool operator==(const Search&) const = default;
    };
    struct Panel {
        bool operator==(const Panel&) const = default;
    };

    std::variant<Open, Search, Panel> value;
    bool operator==(const BrevantoLink&) const = default;

    static constexpr QStringView scheme = u"brevanto";

    // Nothing when the text is no well-formed link of the scheme.
    static std::optional<BrevantoLink> parse(QStringView text);

    // The text of an open link for the address and the profile (by its key), either optional;
    // it parses back to the same address, key and flag.
    static QString open(const std::optional<QString>& url, const ProfilePtr& profile, bool privately);
};

// The one profile of the list a reference designates: its key exactly; else, in lower case,
// its label, its name, its e-mail address (the first of these that exactly one profile has);
// else the browser's name and the profile's name joined by a space or "/". Nothing for a blank
// or ambiguous reference: it never guesses.
ProfilePtr profileNamed(QStringView name, const std::vector<ProfilePtr>& profiles);
