#include "Fuzz/FuzzTarget.h"

#include "Base/ReadFile.h"

#include <QJsonDocument>

// The document as readJsonObject parses it, then every shape check on it and on its members.
FUZZ_TARGET(JsonShapes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue top = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    const QJsonObject objects = objectOfObjects(top);
    const QJsonArray list = listOfObjects(top);
    for (const QJsonValue& member : objects)
        listOfObjects(member.toObject().value(u"entries"));
    for (const QJsonValue& item : list)
        objectOfObjects(item);
}
