#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Browser files and cached lists are read whole, with a cap: nothing read from outside may take
// unbounded memory.
inline constexpr qint64 defaultReadCap = 256ll << 20;

// The bytes of a regular file of at most maxBytes; nothing when it is missing, not a plain file
// (a pipe would wait for a writer, a device may never end; judged on the open file, so a link
// to one counts as one), larger, or cannot be read whole.
std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes = defaultReadCap);

// A JSON file whose top level is an object; nothing when it is missing, larger than maxBytes,
// malformed or not an object.
std::optional<QJsonObject> readJsonObject(const QString& path, qint64 maxBytes = 64ll << 20);

// Browser files are taken whole or not at all: a map whose every value is an object, or a list
// whose every element is an object; one element of another kind (or another shape) counts as empty.
QJsonObject objectOfObjects(const QJsonValue& value);
QJsonArray listOfObjects(const QJsonValue& value);
