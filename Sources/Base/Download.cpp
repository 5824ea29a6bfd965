#include "Base/Download.h"

#include "Base/Http.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Download {
namespace {

std::mutex settingsLock;
std::optional<Limits> limitsOverride;
bool plainHttpAllowed = false;
std::optional<QString> seedFolderOverride;

struct Settings {
    Limits limits;
    bool plainHttp = false;
};

Settings currentSettings() {
    std::lock_guard guard(settingsLock);
    return {limitsOverride.value_or(Limits{}), plainHttpAllowed};
}

}

void setLimitsForTesting(std::optional<Limits> limits) {
    std::lock_guard guard(settingsLock);
    limitsOverride = limits;
}

void setPlainHttpForTesting(bool allowed) {
    std::lock_guard guard(settingsLock);
    plainHttpAllowed = allowed;
}

std::optional<QString> seedFolder() {
    {
        std::lock_guard guard(settingsLock);
        if (seedFolderOverride)
            return seedFolderOverride;
    }
    const auto bundle = Bundle::mainPath();
    if (!bundle)
        return std::nullopt;
    return *bundle + QStringLiteral("/Contents/Resources/Seeds");
}

void setSeedFolderForTesting(std::optional<QString> folder) {
    std::lock_guard guard(settingsLock);
    seedFolderOverride = std::move(folder);
}

}

namespace {

constexpr double secondsPerDay = 86400;
constexpr int maxRedirects = 5;

void setModificationTime(const QString& path, double time) {
    // A NaN or a time beyond any file system's range never reaches an integer conversion.
    if (!std::isfinite(time) || std::fabs(time) > 1e15)
        return;
    const double seconds = std::floor(time);
    const qint64 nanoseconds = std::clamp<qint64>(std::llround((time - seconds) * 1e9), 0, 999'999'999);
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long(nanoseconds);
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

bool isDownloadable(const QString& address) {
    const auto url = Url::parse(address);
    return url && url->scheme() && url->host() && !url->host()->isEmpty();
}

bool isHttps(const QString& address) {
    const auto url = Url::parse(address);
    return url && url->scheme() && Text::lower(*url->scheme()) == u"https";
}

// The body of a 200 answer that arrived whole and within the limits; nothing otherwise. Lists
// come the way every other request goes, through the one HTTP layer and its proxy rule.
std::optional<QByteArray> download(const QString& address) {
    const auto settings = Download::currentSettings();
    const auto& limits = settings.limits;
    if (!settings.plainHttp && !isHttps(address))
        return std::nullopt;
    int redirects = 0;
    const Http::RedirectHook follow = [&](const QString& target) {
        return ++redirects <= maxRedirects && (settings.plainHttp || isHttps(target));
    };
    Http::Request request{Http::Method::get, address};
    request.idleSeconds = limits.idleSeconds;
    // One byte past the limit shows a body too large, announced or not.
    const qint64 maxBytes = std::max<qint64>(limits.maxBytes, 0);
    const Http::Response response = Http::fetch(Http::network(), request, limits.totalSeconds, maxBytes + 1, follow);
    if (response.failed || response.status != 200 || response.body.size() > maxBytes)
        return std::nullopt;
    return response.body;
}

// The shipped seed that stands for the list while there is no copy; nothing when none is shipped,
// or the list's test refuses it.
std::optional<QByteArray> seedCopy(const QString& seedName, const AcceptTest& accept) {
    const auto seeds = Download::seedFolder();
    if (!seeds || !isPlainComponent(seedName))
        return std::nullopt;
    auto bytes = readFile(*seeds + u'/' + seedName, Download::currentSettings().limits.maxBytes);
    if (!bytes || (accept && !accept(*bytes)))
        return std::nullopt;
    return bytes;
}

// Why the cache folder cannot be had; nothing when it is there.
std::optional<QString> makeFolder(const QString& folder) {
    if (QDir().mkpath(folder))
        return std::nullopt;
    QFileInfo existing(folder);
    while (!existing.exists() && !existing.isRoot())
        existing = QFileInfo(existing.path());
    if (existing.isDir() && ::access(QFile::encodeName(existing.filePath()).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("not writable");
    return QStringLiteral("the folder can't be made");
}

// Puts the bytes in the cache, or says why they stay in memory only: a list that cannot be kept
// is still used, and the message names the folder and the cause rather than the network.
bool keep(const QString& folder, const QString& fileName, const QByteArray& bytes) {
    auto problem = makeFolder(folder);
    if (!problem)
        problem = Files::writeWhole(folder + u'/' + fileName, bytes);
    if (!problem)
        return true;
    Log::error(
        QStringLiteral("lists"),
        QStringLiteral("Couldn't keep %1 in %2: %3; this run uses it from memory.").arg(fileName, folder, *problem));
    return false;
}

// When the copy was written; nothing when there is none. An empty file counts as none: no list
// is empty, and one left empty by a failed write must not stand for the list for a week.
std::optional<double> copyTime(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || info.st_size == 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

}

std::optional<QByteArray> cachedDownload(const QString& fileName, const QString& address, double maxAgeDays,
                                         const AcceptTest& accept, const QString& seedName) {
    const QString folder = Paths::cache();
    const QString path = folder + u'/' + fileName;
    const double now = Clock::now();
    // With no copy, the shipped seed becomes it, dated as a failed download leaves a copy; one
    // that cannot be kept serves from memory all the same, and the download waits as it would.
    if (!copyTime(path)) {
        if (const auto seed = seedCopy(seedName.isEmpty() ? fileName : seedName, accept)) {
            if (!keep(folder, fileName, *seed))
                return seed;
            setModificationTime(path, now + (1 - maxAgeDays) * secondsPerDay);
        }
    }
    const auto modified = copyTime(path);
    const double age = modified ? now - *modified : std::numeric_limits<double>::infinity();

    if (age > maxAgeDays * secondsPerDay && isDownloadable(address)) {
        const auto body = download(address);
        if (body && (!accept || accept(*body))) {
            if (!keep(folder, fileName, *body))
                return body;
        } else {
            // Counted as one day short of stale, so the next attempt waits a day. Re-dating
            // never creates a file, so without a copy nothing appears.
            setModificationTime(path, now + (1 - maxAgeDays) * secondsPerDay);
        }
    }
    if (!copyTime(path))
        return std::nullopt;
    return readFile(path);
}
