#include "Base/Download.h"

#include "Base/Http.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Text.h"
#include "Base/Url.h"
#include "Platform/Bundle.h"
#include "Platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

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

// Nothing when the file is missing or has no time; nanoseconds count at the age boundary.
std::optional<double> modificationTime(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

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

// With no cached copy, the shipped seed becomes it, dated as a failed download leaves a copy.
void plantSeed(const QString& folder, const QString& path, const QString& seedName, double maxAgeDays,
               const AcceptTest& accept, double now) {
    const auto seeds = Download::seedFolder();
    if (!seeds || !isPlainComponent(seedName))
        return;
    const auto bytes = readFile(*seeds + u'/' + seedName, Download::currentSettings().limits.maxBytes);
    if (!bytes || (accept && !accept(*bytes)))
        return;
    QDir().mkpath(folder);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size() || !out.commit())
        return;
    setModificationTime(path, now + (1 - maxAgeDays) * secondsPerDay);
}

}

std::optional<QByteArray> cachedDownload(const QString& fileName, const QString& address, double maxAgeDays,
                                         const AcceptTest& accept, const QString& seedName) {
    const QString folder = Paths::cache();
    const QString path = folder + u'/' + fileName;
    const double now = Clock::now();
    if (!modificationTime(path))
        plantSeed(folder, path, seedName.isEmpty() ? fileName : seedName, maxAgeDays, accept, now);
    const auto modified = modificationTime(path);
    const double age = modified ? now - *modified : std::numeric_limits<double>::infinity();

    if (age > maxAgeDays * secondsPerDay && isDownloadable(address)) {
        const auto body = download(address);
        if (body && (!accept || accept(*body))) {
            QDir().mkpath(folder);
            QSaveFile out(path);
            if (out.open(QIODevice::WriteOnly) && out.write(*body) == body->size())
                out.commit();
            else
                out.cancelWriting();
        } else {
            // Counted as one day short of stale, so the next attempt waits a day. Re-dating
            // never creates a file, so without a copy nothing appears.
            setModificationTime(path, now + (1 - maxAgeDays) * secondsPerDay);
        }
    }
    return readFile(path);
}
