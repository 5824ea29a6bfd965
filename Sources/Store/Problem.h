#pragma once

#include "Store/Choice.h"

#include <QString>

#include <optional>

// The banner the panel shows: a bold lead, the rest of the message, and what kind of trouble it
// is, from which the panel picks its fix-it buttons. The banners the browsers' data raises set
// exactly one of privacy, broken and stale; the others come from the operation that failed.
struct Problem {
    QString bold;                        // also what a dismissal remembers
    QString text;                        // shown right after bold; begins with its own space or colon
    bool privacy = false;                // some profiles' history cannot be read
    std::optional<Choice> retry;         // an open that failed, offered again
    bool broken = false;                 // a browser's update moved or removed profile folders
    bool stale = false;                  // a browser stopped saving history
    std::optional<QString> automation;   // bundle identifier of the browser that may not be scripted
    bool accessibility = false;          // a Safari profile window needs the Accessibility permission
    bool helper = false;                 // the helper script is missing
};
