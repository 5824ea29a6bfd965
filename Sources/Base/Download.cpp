#include "Base/Download.h"

#include "Base/Numbers.h"
#include "Base/Paths.h"
#include "Base/ReadFile.h"
#include "Base/Url.h"
#include "Platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <curl/curl.h>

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

}

namespace {

constexpr double secondsPerDay = 86400;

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

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Body {
    QByteArray bytes;
    qint64 maxBytes = 0;
};

// Also catches a body that comes without a Content-Length, which the size option cannot see.
size_t appendToBody(char* data, size_t size, size_t count, void* context) {
    auto* body = static_cast<Body*>(context);
    const size_t length = size * count;
    if (length > size_t(std::max<qint64>(body->maxBytes - body->bytes.size(), 0)))
        return 0;   // curl ends the transfer with a write error
    body->bytes.append(data, qsizetype(length));
    return length;
}

long milliseconds(double seconds) {
    return long(std::clamp<qint64>(toInt64(seconds * 1000), 1, std::numeric_limits<int>::max()));
}

// The body of a 200 answer that arrived whole and within the limits; nothing otherwise.
std::optional<QByteArray> download(const QString& address) {
    initializeCurlOnce();
    const auto settings = Download::currentSettings();
    const auto& limits = settings.limits;
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::nullopt;

    const QByteArray url = address.toUtf8();
    const char* protocols = settings.plainHttp ? "http,https" : "https";
    Body body{{}, limits.maxBytes};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds(limits.idleSeconds));
    // The low-speed check counts whole seconds, and zero would switch it off: round up.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(std::ceil(milliseconds(limits.idleSeconds) / 1000.0)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds(limits.totalSeconds));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(std::max<qint64>(limits.maxBytes, 0)));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendToBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    if (result != CURLE_OK || status != 200)
        return std::nullopt;
    return std::move(body.bytes);
}

}

std::optional<QByteArray> cachedDownload(const QString& fileName, const QString& address, double maxAgeDays,
                                         const AcceptTest& accept) {
    const QString folder = Paths::cache();
    const QString path = folder + u'/' + fileName;
    const double now = Clock::now();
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
