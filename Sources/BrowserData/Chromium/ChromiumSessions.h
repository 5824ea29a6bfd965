#pragma once

#include "BrowserData/TabPage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// A read cursor over Chromium's pickled values: fields padded to 4 bytes, between a position and
// an end. A read that would pass the end fails and leaves the position where it was.
class Pickle {
public:
    // Position and end are clamped into the bytes, so any pair is safe to give.
    Pickle(const QByteArray& bytes, qint64 position, qint64 end);

    qint64 position() const { return position_; }
    qint64 end() const { return end_; }

    std::optional<qint32> int32();
    // A length, then that many bytes of UTF-8; invalid sequences read as U+FFFD.
    std::optional<QString> string();
    // A length in UTF-16 units, then UTF-16LE; unpaired surrogates read as U+FFFD.
    std::optional<QString> string16();
    // count bytes, viewed in place (valid while these bytes live); the padding after them is
    // skipped as far as the end.
    std::optional<QByteArrayView> bytes(qint64 count);

private:
    QByteArray data_;
    qint64 position_ = 0;
    qint64 end_ = 0;
};

// The page a pickled navigation entry holds: nothing when a field is missing, the address is not
// an http(s) page with a host, or the entry has no time.
std::optional<TabPage> navigation(Pickle& pickle);

// The pages of an SNSS file's records, in file order. Reading stops at an empty record or one that
// runs past the end; the pages found before it stay.
QList<TabPage> snssPages(const QByteArray& bytes);

// The pages of a profile's open and recently closed tabs: Sessions/Session_* and Sessions/Tabs_*
// in listing order, then "Current Session" and "Current Tabs". Unreadable files add nothing.
QList<TabPage> chromiumTabs(const QString& profileFolder);
