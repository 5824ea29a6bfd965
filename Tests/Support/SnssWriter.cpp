/*
 * Assembles an SNSS byte stream in memory. The constructor writes the header, and each later call
 * appends one record. A navigation is first pickled field by field, then framed by record() with
 * its size and command.
 */
#include "Support/SnssWriter.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Chromium's pickle: a 32-bit payload length, then fields each padded to 4 bytes.
class PickleWriter {
public:
    PickleWriter& int32(qint32 value) {
        char raw[4];
        qToLittleEndian(value, raw);
        payload_.append(raw, 4);
        return *this;
    }
    PickleWriter& int64(qint64 value) {
        char raw[8];
        qToLittleEndian(value, raw);
        payload_.append(raw, 8);
        return *this;
    }
    PickleWriter& string(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        int32(qint32(utf8.size()));
        return padded(utf8);
    }
    PickleWriter& string16(const QString& text) {
        QByteArray utf16;
        for (const QChar unit : text) {
            char raw[2];
            qToLittleEndian(unit.unicode(), raw);
            utf16.append(raw, 2);
        }
        // The length counts UTF-16 units, not bytes: "abc" writes 3, then 6 bytes of text and 2 of
        // padding.
        int32(qint32(text.size()));
        return padded(utf16);
    }
    QByteArray bytes() const {
        char length[4];
        qToLittleEndian(quint32(payload_.size()), length);
        // The length leaves out its own four bytes.
        return QByteArray(length, 4) + payload_;
    }

private:
    PickleWriter& padded(const QByteArray& raw) {
        payload_.append(raw);
        // The outer remainder keeps aligned data unpadded: 5 bytes gain 3 zeros, 8 gain none.
        payload_.append((4 - raw.size() % 4) % 4, '\0');
        return *this;
    }

    QByteArray payload_;
};

}

SnssWriter::SnssWriter() {
    bytes_ = QByteArray("SNSS", 4);
    char version[4];
    qToLittleEndian(qint32(3), version);
    bytes_.append(version, 4);
}

SnssWriter& SnssWriter::navigation(const NavigationFields& fields) {
    PickleWriter pickle;
    // Pickle fields carry no names or tags, so their order and widths are the format; moving one
    // shifts the meaning of those after it.
    pickle.int32(fields.tabId)
        .int32(fields.index)
        .string(fields.url)
        .string16(fields.title)
        .string(QStringLiteral("page state"))
        .int32(fields.transition)
        .int32(0)   // type flags
        .string(QStringLiteral("https://referrer.example/"))
        .int32(1)             // referrer policy
        .string(fields.url)   // first requested address
        .int32(0)             // user agent overridden
        .int64(fields.timestamp)
        // What later browser versions append; a reader must pass over it.
        .string16(QString())   // search terms
        .int32(200)            // HTTP status
        .int32(0);             // obsolete referrer policy
    bytes_.append(record(6, pickle.bytes()));
    return *this;
}

SnssWriter& SnssWriter::raw(QByteArray record) {
    // Appended without framing or checks, so a wrong size field goes in as it stands.
    bytes_.append(record);
    return *this;
}

QByteArray SnssWriter::record(quint8 command, const QByteArray& payload) {
    // The size counts the command byte but not the size field itself: a payload of 10 bytes gives
    // 11, in a record of 13.
    const qsizetype size = 1 + payload.size();
    EXPECT_LE(size, qsizetype(std::numeric_limits<quint16>::max())) << "record too large for SNSS";
    char header[3];
    qToLittleEndian(quint16(size), header);
    header[2] = char(command);
    return QByteArray(header, 3) + payload;
}
