/*
 * Refuses a file by its size before reading it, then parses it and returns the root object, with
 * each failure becoming an empty optional.
 */
#include "JsonFile.h"

#include <QFile>
#include <QJsonDocument>

std::optional<QJsonObject> readJsonObject(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(maxBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}
