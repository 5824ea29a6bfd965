#pragma once

#include "BrowserData/TabPage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The contents of a mozLz4 file: the magic "mozLz40\0", the decompressed size (little-endian,
// 32 bits, below 2^29 and at most maxSize), then one raw LZ4 block. Nothing when the header is
// wrong, the size is above those or more than the block could ever decode to, or the block does
// not decode to exactly that size.
std::optional<QByteArray> mozLZ4(const QByteArray& bytes, qint64 maxSize = 1 << 29);

// Real sessions stay within a few tens of megabytes and a few thousand tabs; a small file can
// claim hundreds of megabytes of JSON, which would be parsed whole.
inline constexpr qint64 maxSessionBytes = 64 << 20;
inline constexpr qsizetype maxSessionTabs = 10000;
inline constexpr qsizetype maxSessionPages = 100000;

// The pages of a profile's open and recently closed tabs, from whichever of
// sessionstore-backups/recovery.jsonlz4 and sessionstore.jsonlz4 was written later. Only the
// tabs of one container: the given one, or the plain profile (container 0) when none is given.
// Every entry of a tab's history is a page carrying the tab's last use (or its closing time).
// A session that unpacks to more than maxSessionBytes gives nothing; at most maxSessionTabs tabs
// and maxSessionPages pages are read, in the session's order.
QList<TabPage> firefoxTabs(const QString& profileFolder, std::optional<qint64> container);
