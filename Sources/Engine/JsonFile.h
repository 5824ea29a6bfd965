#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Reads a JSON file of at most maxBytes whose top level is an object; nothing when the file is
// missing, larger, malformed or not an object.
std::optional<QJsonObject> readJsonObject(const QString& path, qint64 maxBytes = 64 * 1024 * 1024);
