#include "BrowserData/Firefox/FirefoxSessions.h"

#include "Base/Numbers.h"
#include "Base/ReadFile.h"
#include "Base/Sites.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtEndian>

#include <lz4.h>

#include <climits>
#include <cmath>

namespace {

constexpr qsizetype headerBytes = 12;

// LZ4 cannot expand a block by more than about 255 times; a size field beyond that is damage,
// and must be refused before it is allocated.
constexpr qint64 maxRatio = 255;
constexpr qint64 ratioSlack = 64;

// A file whose status cannot be read counts as written in the distant past.
qint64 modified(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return LLONG_MIN;
    const QDateTime time = info.lastModified();
    return time.isValid() ? time.toMSecsSinceEpoch() : LLONG_MIN;
}

std::optional<double> number(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

// A fractional, infinite or non-numeric id belongs to no container but the plain profile.
qint64 containerOf(const QJsonObject& tab) {
    const auto id = number(tab.value(u"userContextId"));
    if (!id || !std::isfinite(*id) || std::trunc(*id) != *id)
        return 0;
    return toInt64(*id);
}

void appendPages(const QJsonObject& tab, std::optional<double> closedAt, std::optional<qint64> container,
                 QList<TabPage>& pages) {
    if (containerOf(tab) != container.value_or(0))
        return;
    const std::optional<double> lastAccessed = number(tab.value(u"lastAccessed"));
    const std::optional<double> when = lastAccessed ? lastAccessed : closedAt;
    if (!when || !std::isfinite(*when) || !(*when > 0))
        return;
    const QJsonArray entries = listOfObjects(tab.value(u"entries"));
    const double time = *when / 1000;   // milliseconds since 1970
    for (const QJsonValue& value : entries) {
        if (pages.size() >= maxSessionPages)
            return;
        const QJsonObject entry = value.toObject();
        const QJsonValue url = entry.value(u"url");
        if (!url.isString() || !url.toString().startsWith(u"http"))
            continue;
        // "http:///x" parses with an empty host; a page needs a real one.
        const auto host = hostOf(url.toString());
        if (!host || host->isEmpty())
            continue;
        const QJsonValue title = entry.value(u"title");
        pages.append(
            TabPage{time, url.toString(), title.isString() ? title.toString() : QString(), VisitKind::other, false});
    }
}

}

std::optional<QByteArray> mozLZ4(const QByteArray& bytes, qint64 maxSize) {
    if (bytes.size() <= headerBytes || !bytes.startsWith(QByteArrayView("mozLz40\0", 8)))
        return std::nullopt;
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + 8);
    if (size == 0 || size >> 24 > 0x1F || qint64(size) > maxSize)
        return std::nullopt;
    const qint64 blockBytes = bytes.size() - headerBytes;
    // A block that decodes to under 2^29 bytes is far smaller than INT_MAX, which LZ4 counts in.
    if (blockBytes > INT_MAX || qint64(size) > maxRatio * blockBytes + ratioSlack)
        return std::nullopt;
    QByteArray out(qsizetype(size), '\0');
    const int written = LZ4_decompress_safe(bytes.constData() + headerBytes, out.data(), int(blockBytes), int(size));
    if (written < 0 || quint32(written) != size)
        return std::nullopt;
    return out;
}

QList<TabPage> firefoxTabs(const QString& profileFolder, std::optional<qint64> container) {
    const QString recovery = profileFolder + QStringLiteral("/sessionstore-backups/recovery.jsonlz4");
    const QString sessionstore = profileFolder + QStringLiteral("/sessionstore.jsonlz4");
    // Firefox writes the recovery file while running and sessionstore.jsonlz4 at a clean exit;
    // the newer one is the truth, and the older is never mixed in.
    const QString path = modified(sessionstore) > modified(recovery) ? sessionstore : recovery;

    QList<TabPage> pages;
    // A block never grows by more than a small fraction beyond the bytes it packs.
    const auto file = readFile(path, headerBytes + maxSessionBytes + maxSessionBytes / 128 + 1024);
    if (!file)
        return pages;
    const auto json = mozLZ4(*file, maxSessionBytes);
    if (!json)
        return pages;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return pages;
    const QJsonObject session = document.object();

    QJsonArray windows = listOfObjects(session.value(u"windows"));
    for (const QJsonValue& closed : listOfObjects(session.value(u"_closedWindows")))
        windows.append(closed);
    qsizetype tabs = 0;
    const auto more = [&] { return tabs < maxSessionTabs && pages.size() < maxSessionPages; };
    for (const QJsonValue& value : std::as_const(windows)) {
        const QJsonObject window = value.toObject();
        for (const QJsonValue& tab : listOfObjects(window.value(u"tabs"))) {
            if (!more())
                break;
            ++tabs;
            appendPages(tab.toObject(), std::nullopt, container, pages);
        }
        for (const QJsonValue& closedValue : listOfObjects(window.value(u"_closedTabs"))) {
            if (!more())
                break;
            ++tabs;
            const QJsonObject closed = closedValue.toObject();
            const QJsonValue state = closed.value(u"state");
            if (state.isObject())
                appendPages(state.toObject(), number(closed.value(u"closedAt")), container, pages);
        }
    }
    return pages;
}
