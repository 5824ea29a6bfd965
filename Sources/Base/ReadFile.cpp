/*
 * Loads whole files under a size cap and parses JSON so that a caller gets a complete value of the
 * expected shape or nothing; the two shape filters apply the same all-or-nothing rule to values
 * inside it.
 */
#include "Base/ReadFile.h"

#include "Platform/Files.h"

#include <QJsonDocument>

std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes) {
    return Files::readRegular(path, maxBytes, true);
}

std::optional<QJsonObject> readJsonObject(const QString& path, qint64 maxBytes) {
    const auto bytes = readFile(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// toObject() turns a value of another kind into an empty object, so {"a":{},"b":1}, a number and
// an undefined value all come back as {}.
QJsonObject objectOfObjects(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            return {};
    }
    return object;
}

QJsonArray listOfObjects(const QJsonValue& value) {
    const QJsonArray list = value.toArray();
    for (const QJsonValue& item : list) {
        if (!item.isObject())
            return {};
    }
    return list;
}
