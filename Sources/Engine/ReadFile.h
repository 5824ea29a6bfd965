#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Browser files and cached lists are read whole, with a cap: nothing read from outside may take
// unbounded memory.
inline constexpr qint64 defaultReadCap = 256ll << 20;

// The bytes of a regular file of at most maxBytes; nothing when it is missing, not a plain file
// (a pipe would wait for a writer), larger, or cannot be read whole.
std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes = defaultReadCap);

// A JSON file whose top level is an object; nothing when it is missing, larger than maxBytes,
// malformed or not an object.
std::optional<QJsonObject> readJsonObject(const QString& path, qint64 maxBytes = 64ll << 20);
