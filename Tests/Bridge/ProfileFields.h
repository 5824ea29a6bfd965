#pragma once

#include "BrowserData/Profile.h"

#include <optional>

// A profile's fields as discovery gives them; the name is the id.
inline Browser::ProfileFields fields(const QString& id, const QString& path = {},
                                     std::optional<qint64> container = {}) {
    Browser::ProfileFields profile;
    profile.id = id;
    profile.name = id;
    profile.path = path;
    profile.container = container;
    return profile;
}
