#include "Base/ReadFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

std::optional<QByteArray> readFile(const QString& path, qint64 maxBytes) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > maxBytes)
        return std::nullopt;
    // Never more than the size seen, should the file grow while it is read.
    QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return std::nullopt;
    return bytes;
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
