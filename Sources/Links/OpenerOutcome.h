#pragma once

#include "Platform/MainQueue.h"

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

using Completion = std::function<void(const Outcome&)>;

// Hands the outcome to the completion on the main queue.
inline void deliver(const Completion& completion, Outcome outcome) {
    MainQueue::post([completion, outcome = std::move(outcome)] { completion(outcome); });
}

}
