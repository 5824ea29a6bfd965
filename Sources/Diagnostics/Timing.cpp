/*
 * Times stages and operations and appends the results as text lines to a log next to the crash
 * files. mark() and end() turn a span into whole milliseconds and pass the text to line(), which
 * adds the time of day and writes it. Whether the log is on and when the process started are
 * worked out at first use and then kept under one mutex. That mutex is not recursive, so on() and
 * started() must not be called while holding it.
 */
#include "Diagnostics/Timing.h"

#include "Base/Numbers.h"
#include "Base/Sites.h"
#include "Diagnostics/Crash.h"
#include "Platform/Clock.h"
#include "Platform/ProcessTable.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace Timing {
namespace {

std::mutex lock;
std::optional<bool> isOn;
std::optional<double> startedAt;

// Reads at most 1 MiB and returns what follows the prefix, trimmed. An empty prefix matches the
// first line, which is how processStart gets all of /proc/self/stat.
std::optional<QByteArray> firstLineWith(const char* path, const QByteArray& prefix) {
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : file.read(1 << 20).split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return std::nullopt;
}

// The kernel's start time of this process: the boot time plus the clock ticks from boot to the
// start. Nothing when either cannot be read.
std::optional<double> processStart() {
    const auto boot = firstLineWith("/proc/stat", "btime ");
    const auto stat = firstLineWith("/proc/self/stat", "");
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (!boot || !stat || ticks <= 0)
        return std::nullopt;
    // The start time is field 22 of the line, the 20th after the name.
    const QList<QByteArray> fields = ProcessTables::statFields(*stat);
    if (fields.size() < 20)
        return std::nullopt;
    bool bootOk = false;
    bool startOk = false;
    const qint64 bootTime = boot->toLongLong(&bootOk);
    const qint64 startTicks = fields[19].toLongLong(&startOk);
    if (!bootOk || !startOk)
        return std::nullopt;
    // With a boot time of 1700000000, 12345 ticks and 100 ticks a second this gives 1700000123.45.
    return double(bootTime) + double(startTicks) / double(ticks);
}

double started() {
    std::lock_guard guard(lock);
    // Kept after the first call, so all marks count from the same moment. When /proc gives no
    // answer, that moment is the first call itself, not the real start.
    if (!startedAt)
        startedAt = processStart().value_or(Clock::now());
    return *startedAt;
}

// The local time of day with milliseconds, "09:41:07.250".
QString clockText(double now) {
    const double local = now + Clock::zoneOffset(now);
    const qint64 milliseconds = toInt64(std::floor(local * 1000));
    // The remainder of a negative number is negative in C++, hence the second step: -1 becomes
    // 86399999, shown as 23:59:59.999. An ordinary 34867250 is shown as 09:41:07.250.
    const qint64 ofDay = ((milliseconds % 86400000) + 86400000) % 86400000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ofDay / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ofDay / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ofDay / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ofDay % 1000, 3, 10, QLatin1Char('0'));
}

qint64 millisecondsBetween(double from, double to) {
    return toInt64((to - from) * 1000);
}

}

bool on() {
    std::lock_guard guard(lock);
    // The environment is read once; a later change to the variable goes unnoticed until
    // setForTesting clears the value.
    if (!isOn)
        isOn = !qEnvironmentVariableIsEmpty("BREVANTO_TIMING");
    return *isOn;
}

QString log() {
    return Crash::folder() + QStringLiteral("/timing.log");
}

void line(const QString& text) {
    if (!on())
        return;
    const QByteArray bytes = (clockText(Clock::now()) + u' ' + text + u'\n').toUtf8();
    // Appending, in one write: lines of several threads or processes never replace each other.
    const int fd = Crash::openLog(log());
    if (fd < 0)
        return;
    ssize_t written = 0;
    // A failed call wrote nothing, so repeating it after a signal cannot put the line in twice.
    do
        written = ::write(fd, bytes.constData(), std::size_t(bytes.size()));
    while (written < 0 && errno == EINTR);
    ::close(fd);
}

void mark(const QString& stage) {
    if (!on())
        return;
    line(QStringLiteral("start: ") + stage + QStringLiteral(" at ")
         + QString::number(millisecondsBetween(started(), Clock::now())) + QStringLiteral(" ms"));
}

void end(std::optional<double> start, const QString& what) {
    if (!start || !on())
        return;
    line(what + QStringLiteral(": ") + QString::number(millisecondsBetween(*start, Clock::now()))
         + QStringLiteral(" ms"));
}

QString hostOnly(const QString& link) {
    if (isWebLink(link)) {
        if (const auto host = hostOf(link); host && !host->isEmpty())
            return *host;
    }
    return QStringLiteral("(not a link)");
}

void setForTesting(std::optional<bool> onNow, std::optional<double> startedNow) {
    std::lock_guard guard(lock);
    isOn = onNow;
    startedAt = startedNow;
}

}
