/*
 * Converts learned picks to JSON records and back. encode and decode handle one pick; encodeList
 * and decodeList hand whole lists to the shared record helpers. A record of the wrong shape is
 * reported by throwing DecodeError, both from decode and from optionalText.
 */
#include "Store/Learned.h"

#include "Base/DecodeError.h"
#include "Base/JsonRecords.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Absent when the key is missing or null; a value of any other type does not decode.
std::optional<QString> optionalText(const QJsonObject& object, QLatin1String key) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw DecodeError();
    return value.toString();
}

}

QJsonObject Learned::encode() const {
    QJsonObject object{{QStringLiteral("site"), site},
                       {QStringLiteral("profile"), profile},
                       {QStringLiteral("weight"), weight},
                       {QStringLiteral("time"), time}};
    if (source)
        object.insert(QStringLiteral("source"), *source);
    // Tests for presence, not for emptiness: a path of "" is written, so a link without a path
    // stays distinct from no link at all after reading back.
    if (path)
        object.insert(QStringLiteral("path"), *path);
    return object;
}

Learned Learned::decode(const QJsonValue& value) {
    if (!value.isObject())
        throw DecodeError();
    const QJsonObject object = value.toObject();
    const QJsonValue site = object.value(QLatin1String("site"));
    const QJsonValue profile = object.value(QLatin1String("profile"));
    const QJsonValue weight = object.value(QLatin1String("weight"));
    const QJsonValue time = object.value(QLatin1String("time"));
    // object.value gives an undefined value for a missing key, which fails these type tests, so
    // missing and mistyped fields are refused alike.
    if (!site.isString() || !profile.isString() || !weight.isDouble() || !time.isDouble())
        throw DecodeError();
    // The values follow the order in which the struct declares its fields, so reordering those
    // means reordering these.
    return Learned{site.toString(),    optionalText(object, QLatin1String("source")),
                   profile.toString(), weight.toDouble(),
                   time.toDouble(),    optionalText(object, QLatin1String("path"))};
}

QByteArray Learned::encodeList(const QList<Learned>& list) {
    return encodeRecords(list,
                         [](const Learned& pick) { return std::isfinite(pick.weight) && std::isfinite(pick.time); });
}

std::optional<QList<Learned>> Learned::decodeList(const QByteArray& bytes) {
    return decodeRecords<Learned>(bytes);
}
