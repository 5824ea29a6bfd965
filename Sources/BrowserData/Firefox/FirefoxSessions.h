#pragma once

#include "BrowserData/TabPage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The contents of a mozLz4 file: the magic "mozLz40\0", the decompressed size (little-endian,
// 32 bits, below 2^29), then one raw LZ4 block. Nothing when the header is wrong, the size is
// more than the block could ever decode to, or the block does not decode to exactly that size.
std::optional<QByteArray> mozLZ4(const QByteArray& bytes);

// The pages of a profile's open and recently closed tabs, from whichever of
// sessionstore-backups/recovery.jsonlz4 and sessionstore.jsonlz4 was written later. Only the
// tabs of one container: the given one, or the plain profile (container 0) when none is given.
// Every entry of a tab's history is a page carrying the tab's last use (or its closing time).
QList<TabPage> firefoxTabs(const QString& profileFolder, std::optional<qint64> container);
