#pragma once

#include "BrowserData/Profile.h"

#include <QString>

#include <functional>
#include <variant>

// What opening a link in a profile reports. Reasons are short clauses without a full stop
// ("it isn't a web link"), embedded unchanged in the callers' sentences.
namespace Opener {

struct Opened {
    bool operator==(const Opened&) const = default;
};
struct OpenedInstead {   // something opened, but not as asked
    QString reason;
    bool operator==(const OpenedInstead&) const = default;
};
struct Failed {   // nothing was opened
    QString reason;
    bool operator==(const Failed&) const = default;
};
using Outcome = std::variant<Opened, OpenedInstead, Failed>;

}

// The simulated world's hook on opening: it lives with the opener, the one reader of it.
namespace Simulation {

// What opening a profile reports while simulated; none means it opened.
using OpenOutcome = std::function<Opener::Outcome(const Profile&)>;
OpenOutcome openOutcome();
void setOpenOutcome(OpenOutcome hook);

}
