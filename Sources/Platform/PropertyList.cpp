/*
 * Turns property lists into QVariant trees and back, with libplist doing the encoding. parse()
 * checks the bytes, lets libplist build its nodes and copies them into Qt values through
 * convert(); serialize() goes the other way through build(). Both conversions are recursive and
 * all or nothing: one item without a counterpart makes the whole result empty. Dates take a detour
 * through dateValue() and dateNode(). Inside the recursion nodes are freed by hand; at the top a
 * Node owns the tree.
 */
#include "Platform/PropertyList.h"

#include "Platform/Files.h"
#include "Platform/PropertyListShape.h"

#include <QDateTime>
#include <QTimeZone>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

namespace PropertyList {
namespace {

struct NodeFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

// The caller must make sure that width bytes exist from at onwards; nothing is checked here.
quint64 bigEndian(const QByteArray& bytes, qsizetype at, int width) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | quint8(bytes[at + i]);
    return value;
}

// libplist's date getter and setter take whole seconds in 32 bits (some 68 years either side of
// 2001), but its binary form keeps a date as a real; dates travel through a one-object binary
// list to keep their full range and their fractions of a second.
constexpr char dateMarker = '\x33';
constexpr qsizetype dateAt = 8;   // the one object follows the header

// Builds the smallest binary list that holds a date: 8 bytes of header, the marker, 8 bytes of
// real, a one-byte offset table and a 32-byte trailer, 50 bytes in all. The real is stored most
// significant byte first, whatever the byte order of the machine.
QByteArray oneDateList(double since2001) {
    quint64 bits = 0;
    std::memcpy(&bits, &since2001, sizeof bits);
    QByteArray bytes = "bplist00";
    bytes += dateMarker;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += char((bits >> shift) & 0xFF);
    // Must be taken before the table itself is appended: 8 + 1 + 8 puts it at 17, which the
    // trailer repeats in its last byte.
    const char tableAt = char(bytes.size());
    bytes += char(dateAt);
    bytes += QByteArray(6, '\0') + '\x01' + '\x01';   // offsets and references of one byte
    bytes += QByteArray(7, '\0') + '\x01';            // one object
    bytes += QByteArray(8, '\0');                     // the root is object 0
    bytes += QByteArray(7, '\0') + tableAt;
    return bytes;
}

// The caller owns the result, which is null when libplist does not give back a date.
plist_t dateNode(double since2001) {
    const QByteArray bytes = oneDateList(since2001);
    plist_t node = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &node);
    if (node && plist_get_node_type(node) != PLIST_DATE) {
        plist_free(node);
        return nullptr;
    }
    return node;
}

std::optional<double> dateValue(plist_t node) {
    // Written out alone, the date is the root and only object, so its marker is expected right
    // after the header, at dateAt. Inside its original tree it could lie anywhere.
    Node copy(plist_copy(node));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(copy.get(), &bytes, &length);
    if (!bytes)
        return std::nullopt;
    const QByteArray list(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    // The marker and the 8 bytes of the real need 9 bytes from dateAt, so at least 17 in all; this
    // check keeps bigEndian() within the array.
    if (list.size() < dateAt + 9 || list[dateAt] != dateMarker)
        return std::nullopt;
    const quint64 bits = bigEndian(list, dateAt + 1, 8);
    double since2001 = 0;
    std::memcpy(&since2001, &bits, sizeof since2001);
    return since2001;
}

// Copies a node and all below it; the node stays with its owner. depthLeft drops by one per level,
// so at 0 a plain value or an empty container still converts, but a container with an item in it
// fails.
std::optional<QVariant> convert(plist_t node, int depthLeft) {
    if (!node || depthLeft < 0)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Binary lists store negative integers in two's complement; libplist hands them over
        // unsigned, so the bit pattern is reinterpreted, never converted arithmetically.
        std::int64_t signedValue = 0;
        // Example: 64 one-bits arrive as 18446744073709551615 and leave as -1.
        std::memcpy(&signedValue, &value, sizeof value);
        return QVariant(qint64(signedValue));
    }
    case PLIST_UID: {
        uint64_t value = 0;
        plist_get_uid_val(node, &value);
        // The top bit is masked off so that the result cannot turn negative.
        return QVariant(qint64(value & 0x7fffffffffffffffULL));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        QString value = text ? QString::fromUtf8(text) : QString();
        free(text);
        return QVariant(value);
    }
    case PLIST_DATE: {
        const auto since2001 = dateValue(node);
        if (!since2001 || !std::isfinite(*since2001))
            return std::nullopt;
        // Adding referenceDate moves the start from 2001 to the Unix epoch. Rounding, rather than
        // cutting off, keeps a product that lands a hair below a whole millisecond from losing
        // one. The limit that follows also keeps the cast to qint64 within range.
        const double milliseconds = std::round((referenceDate + *since2001) * 1000.0);
        // Far beyond any calendar QDateTime keeps.
        if (std::fabs(milliseconds) > 1e17)
            return std::nullopt;
        return QVariant(QDateTime::fromMSecsSinceEpoch(qint64(milliseconds), Qt::UTC));
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QVariant(QByteArray(bytes, bytes ? qsizetype(length) : 0));
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            // The item still belongs to the array, so it is not freed here.
            auto item = convert(plist_array_get_item(node, i), depthLeft - 1);
            if (!item)
                return std::nullopt;
            list.append(*item);
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter)
            return QVariant(map);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iter, &key, &value);
            // A null value marks the end of the dictionary. The key and the iterator are ours to
            // free, unlike the value, so every way out of this loop has to release both.
            if (!value) {
                free(key);
                break;
            }
            auto item = convert(value, depthLeft - 1);
            const QString name = key ? QString::fromUtf8(key) : QString();
            free(key);
            if (!item) {
                free(iter);
                return std::nullopt;
            }
            map.insert(name, *item);
        }
        free(iter);
        return QVariant(map);
    }
    default:
        return std::nullopt;
    }
}

// Returns a new tree that the caller owns, or null for a type with no counterpart here. A null
// from any depth travels up, and each container on the way frees what it had gathered so far.
plist_t build(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return plist_new_bool(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: {
        const qint64 number = value.toLongLong();
        uint64_t bits = 0;
        // The mirror of the copy in convert(): a negative number keeps its bit pattern in the
        // unsigned node.
        std::memcpy(&bits, &number, sizeof bits);
        return plist_new_uint(bits);
    }
    case QMetaType::Double:
        return plist_new_real(value.toDouble());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
    }
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            return nullptr;
        // Undoes the shift made in convert(), from milliseconds since the Unix epoch to seconds
        // since 2001 with their fraction.
        return dateNode(double(moment.toMSecsSinceEpoch()) / 1000.0 - referenceDate);
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t array = plist_new_array();
        for (const QVariant& item : value.toList()) {
            plist_t node = build(item);
            if (!node) {
                plist_free(array);
                return nullptr;
            }
            // The container takes over the node, so from here on freeing the array frees the item
            // too.
            plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            plist_t node = build(it.value());
            if (!node) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), node);
        }
        return dict;
    }
    default:
        return nullptr;
    }
}

}

std::optional<QByteArray> serialize(const QVariant& value, Format format) {
    Node root(build(value));
    if (!root)
        return std::nullopt;
    char* bytes = nullptr;
    uint32_t length = 0;
    if (format == Format::xml)
        plist_to_xml(root.get(), &bytes, &length);
    else
        plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        return std::nullopt;
    // Copies the text, because the buffer belongs to libplist and goes back through the release
    // function that matches the writer.
    QByteArray result(bytes, qsizetype(length));
    if (format == Format::xml)
        plist_to_xml_free(bytes);
    else
        plist_to_bin_free(bytes);
    return result;
}

std::optional<QVariant> parse(const QByteArray& bytes, int maxDepth) {
    // libplist takes the length in 32 bits; a larger size would be cut down by the cast below.
    if (bytes.isEmpty() || bytes.size() > qsizetype(UINT32_MAX))
        return std::nullopt;
    maxDepth = std::clamp(maxDepth, 0, deepestNesting);
    // Judged on the raw bytes, before libplist builds anything from them, with the same depth
    // limit that convert() applies afterwards.
    if (!PropertyListShape::fits(bytes, maxDepth))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    // Owns the tree until the return value has been made; convert() copies, so nothing in the
    // result points into it. A failed parse leaves root null, which convert() answers with
    // nothing.
    Node owner(root);
    return convert(root, maxDepth);
}

std::optional<QVariant> read(const QString& path, qint64 maxBytes) {
    const auto bytes = Files::readRegular(path, maxBytes, true);
    if (!bytes)
        return std::nullopt;
    // An unreadable file and a malformed one both give nothing; the nesting limit is parse()'s
    // default.
    return parse(*bytes);
}

}
