#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Published lists fetched into the cache folder and served from there while young enough.
using AcceptTest = std::function<bool(const QByteArray&)>;

// The bytes of the cached list Paths::cache() + "/" + fileName, downloaded first when the copy
// is older than maxAgeDays (or missing). A failed or rejected download keeps the old copy and
// re-dates it to maxAgeDays − 1 days old, so the next try comes a day later. Blocks the caller
// while it downloads; never throws. accept may be empty (every body accepted).
std::optional<QByteArray> cachedDownload(const QString& fileName, const QString& address, double maxAgeDays,
                                         const AcceptTest& accept = {});

namespace Download {

struct Limits {
    double idleSeconds = 10;        // the longest a request may stay without receiving bytes
    double totalSeconds = 60;       // the whole request, redirects included
    qint64 maxBytes = 64ll << 20;   // a larger body is refused
};

// Tests shorten the limits and let plain http reach their loopback server.
void setLimitsForTesting(std::optional<Limits> limits);
void setPlainHttpForTesting(bool allowed);

}
