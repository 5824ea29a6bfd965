#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Published lists fetched into the cache folder and served from there while young enough.
using AcceptTest = std::function<bool(const QByteArray&)>;

// The bytes of the cached list Paths::cache() + "/" + fileName, downloaded first when the copy
// is older than maxAgeDays. A failed or rejected download keeps the old copy and re-dates it to
// maxAgeDays − 1 days old, so the next try comes a day later. With no copy at all, the seed copy
// the program ships under seedName (fileName when empty; Download::seedFolder()) becomes the
// cached copy, dated as after a failed download: the program starts offline at once, and the
// download replaces it a day later. A list the cache folder cannot take (no space, not writable)
// is returned from memory all the same, and the log names the folder and the cause; an empty file
// counts as no copy. Blocks the caller while it downloads; never throws. accept may be empty
// (every body accepted); a seed it refuses is not used.
std::optional<QByteArray> cachedDownload(const QString& fileName, const QString& address, double maxAgeDays,
                                         const AcceptTest& accept = {}, const QString& seedName = {});

namespace Download {

struct Limits {
    double idleSeconds = 10;        // the longest a request may stay without receiving bytes
    double totalSeconds = 60;       // the whole request, redirects included
    qint64 maxBytes = 64ll << 20;   // a larger body is refused
};

// Where the seed copies of the lists lie: the folder a test named, else the running bundle's
// Contents/Resources/Seeds; none for a program outside a bundle (the tests).
std::optional<QString> seedFolder();
void setSeedFolderForTesting(std::optional<QString> folder);

// Tests shorten the limits and let plain http reach their loopback server.
void setLimitsForTesting(std::optional<Limits> limits);
void setPlainHttpForTesting(bool allowed);

}
