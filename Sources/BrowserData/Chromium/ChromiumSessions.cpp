#include "BrowserData/Chromium/ChromiumSessions.h"

#include "Base/ReadFile.h"
#include "Base/Sites.h"
#include "BrowserData/Chromium/ChromiumFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>

namespace {

QString fromUtf8(QByteArrayView raw) {
    // Stateless: a sequence cut at the end reads as U+FFFD instead of vanishing. A leading
    // U+FEFF is text like any other, not a marker to drop.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(raw);
}

QString fromUtf16LE(QByteArrayView raw) {
    const qsizetype units = raw.size() / 2;
    const auto unit = [&](qsizetype i) { return char16_t(qFromLittleEndian<quint16>(raw.data() + 2 * i)); };
    QString text;
    text.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unit(i);
        if (QChar::isHighSurrogate(u) && i + 1 < units && QChar::isLowSurrogate(unit(i + 1))) {
            text.append(QChar(u));
            text.append(QChar(unit(++i)));
        } else if (QChar::isSurrogate(u)) {
            text.append(QChar(QChar::ReplacementCharacter));
        } else {
            text.append(QChar(u));
        }
    }
    return text;
}

// A string field we do not use: checked like any other, never decoded (page states are large).
bool skipString(Pickle& pickle) {
    const auto length = pickle.int32();
    return length && pickle.bytes(*length);
}

}

Pickle::Pickle(const QByteArray& bytes, qint64 position, qint64 end)
    : data_(bytes), end_(std::clamp<qint64>(end, 0, bytes.size())) {
    position_ = std::clamp<qint64>(position, 0, end_);
}

std::optional<qint32> Pickle::int32() {
    if (end_ - position_ < 4)
        return std::nullopt;
    const qint32 value = qFromLittleEndian<qint32>(data_.constData() + position_);
    position_ += 4;
    return value;
}

std::optional<QByteArrayView> Pickle::bytes(qint64 count) {
    // Checked before any rounding, so no length can overflow into a small advance.
    const qint64 remaining = end_ - position_;
    if (count < 0 || count > remaining)
        return std::nullopt;
    const QByteArrayView slice(data_.constData() + position_, count);
    // The padding after the last field of a record may be missing; stop at the end.
    position_ += std::min((count + 3) / 4 * 4, remaining);
    return slice;
}

std::optional<QString> Pickle::string() {
    const qint64 start = position_;
    const auto length = int32();
    if (!length)
        return std::nullopt;
    const auto raw = bytes(*length);
    if (!raw) {
        position_ = start;
        return std::nullopt;
    }
    return fromUtf8(*raw);
}

std::optional<QString> Pickle::string16() {
    const qint64 start = position_;
    const auto length = int32();
    if (!length)
        return std::nullopt;
    // Doubled in 64 bits: a length near 2^31 must not wrap to a small or negative count.
    const auto raw = bytes(2 * qint64(*length));
    if (!raw) {
        position_ = start;
        return std::nullopt;
    }
    return fromUtf16LE(*raw);
}

std::optional<TabPage> navigation(Pickle& pickle) {
    const auto tabId = pickle.int32();
    const auto index = pickle.int32();
    if (!tabId || !index)
        return std::nullopt;
    const auto url = pickle.string();
    if (!url || !url->startsWith(u"http"))
        return std::nullopt;
    const auto title = pickle.string16();
    if (!title || !skipString(pickle))   // encoded page state
        return std::nullopt;
    const auto transition = pickle.int32();
    if (!transition || !pickle.int32()   // type flags
        || !skipString(pickle)           // referrer
        || !pickle.int32()               // referrer policy
        || !skipString(pickle)           // first requested address
        || !pickle.int32())              // user agent overridden
        return std::nullopt;
    const auto low = pickle.int32();
    const auto high = pickle.int32();
    if (!low || !high)
        return std::nullopt;
    const qint64 timestamp = qint64(quint64(quint32(*high)) << 32 | quint32(*low));
    if (timestamp <= 0)
        return std::nullopt;
    // "http:///x" parses with an empty host; a page needs a real one.
    const auto host = hostOf(*url);
    if (!host || host->isEmpty())
        return std::nullopt;
    return TabPage{ChromiumFormat::time(timestamp), *url, *title, ChromiumFormat::kind(*transition & 0xFF), true};
}

QList<TabPage> snssPages(const QByteArray& bytes) {
    QList<TabPage> pages;
    if (bytes.size() < 9 || !bytes.startsWith("SNSS"))
        return pages;
    const qint64 size = bytes.size();
    // Each record: 16-bit size of what follows, a command id, the pickle's own length, its fields.
    // The command id is not consulted: navigation entries carry different ids in session and in
    // tab-restore files, and anything else fails to read as one.
    qint64 at = 8;
    while (size - at >= 2) {
        const quint16 recordSize = qFromLittleEndian<quint16>(bytes.constData() + at);
        if (recordSize == 0)
            break;
        const qint64 recordEnd = at + 2 + recordSize;
        if (recordEnd > size)
            break;
        if (at + 7 <= recordEnd) {
            Pickle pickle(bytes, at + 7, recordEnd);
            if (auto page = navigation(pickle))
                pages.append(*page);
        }
        at = recordEnd;
    }
    return pages;
}

QList<TabPage> chromiumTabs(const QString& profileFolder) {
    QStringList files;
    const QDir sessions(profileFolder + QStringLiteral("/Sessions"));
    // Not sorted: every page carries its own time.
    const auto filter = QDir::Files | QDir::Hidden | QDir::System;
    for (const QString& name : sessions.entryList(filter, QDir::Unsorted)) {
        if (name.startsWith(u"Session_") || name.startsWith(u"Tabs_"))
            files.append(sessions.filePath(name));
    }
    files.append(profileFolder + QStringLiteral("/Current Session"));
    files.append(profileFolder + QStringLiteral("/Current Tabs"));

    QList<TabPage> pages;
    for (const QString& file : files) {
        if (const auto bytes = readFile(file))
            pages.append(snssPages(*bytes));
    }
    return pages;
}
