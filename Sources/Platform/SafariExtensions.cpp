/*
 * Returns at once with no state, whichever identifier is given.
 */
#include "Platform/SafariExtensions.h"

namespace SafariExtensions {

std::optional<bool> enabled(const QString&) {
    return std::nullopt;
}

}
