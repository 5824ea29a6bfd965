#pragma once

#include <QByteArray>
#include <QVariant>

#include <optional>

// Property lists, XML or binary, read with libplist into Qt values: dictionary → QVariantMap,
// array → QVariantList, string → QString, integer → qint64, real → double, Boolean → bool,
// date → QDateTime (UTC), data → QByteArray, UID → qint64.
namespace PropertyList {

// Property-list dates count seconds from 2001-01-01 UTC; this is the one place that converts.
inline constexpr double referenceDate = 978307200.0;

// The deepest nesting any caller may ask for; libplist's stack holds far more, but no list of
// ours comes near it.
inline constexpr int deepestNesting = 512;

// Nothing when the bytes are no property list, or nest deeper than maxDepth (at most
// deepestNesting) containers, or, in the binary form, expand to more nodes than they have bytes;
// the two limits are checked before libplist sees the bytes.
std::optional<QVariant> parse(const QByteArray& bytes, int maxDepth = 64);

enum class Format { xml, binary };

// Writes a value made of the types above; nothing for a value of any other type.
std::optional<QByteArray> serialize(const QVariant& value, Format format);

// Reads and parses a file of at most maxBytes; nothing when it is missing, larger or malformed.
std::optional<QVariant> read(const QString& path, qint64 maxBytes = 64 * 1024 * 1024);

}
