#pragma once

#include <QString>

#include <optional>

// Safari's extension manager: whether Safari has a web extension of ours switched on. There is
// no Safari here, so the manager answers without a state, the way it answers for an extension it
// does not know. The call may block; callers make it off the main thread.
namespace SafariExtensions {

// Whether the extension with this bundle identifier is on; nothing when the manager gives no state
// or fails.
std::optional<bool> enabled(const QString& identifier);

}
