/*
 * Decides whether a rule covers a given app, by bundle identifier or else by display name, and
 * converts rules to and from their stored JSON.
 */
#include "Store/AppRule.h"

#include "Base/DecodeError.h"
#include "Base/JsonRecords.h"
#include "Base/Text.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

QString AppRule::id() const {
    return app.isEmpty() ? Text::lower(name) : app;
}

bool AppRule::matches(const std::optional<QString>& otherApp, const std::optional<QString>& otherName) const {
    // Two known identifiers settle the matter even when the names agree: a rule for "a.mail" named
    // "Mail" does not match "b.mail" named "Mail". If either is missing, the names decide.
    if (!app.isEmpty() && otherApp && !otherApp->isEmpty())
        return app == *otherApp;
    if (!otherName)
        return false;
    return Text::lower(name) == Text::lower(*otherName);
}

QJsonObject AppRule::encode() const {
    return QJsonObject{{QStringLiteral("app"), app},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("profile"), profile},
                       {QStringLiteral("time"), time}};
}

AppRule AppRule::decode(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const QJsonValue app = object.value(QLatin1String("app"));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue profile = object.value(QLatin1String("profile"));
    const QJsonValue time = object.value(QLatin1String("time"));
    // toObject gives an empty object for any other kind of value, so the lookups above can run
    // before this check.
    if (!value.isObject() || !app.isString() || !name.isString() || !profile.isString() || !time.isDouble())
        throw DecodeError();
    return AppRule{app.toString(), name.toString(), profile.toString(), time.toDouble()};
}

QByteArray AppRule::encodeList(const QList<AppRule>& list) {
    // The predicate says which records to keep.
    return encodeRecords(list, [](const AppRule& rule) { return std::isfinite(rule.time); });
}

std::optional<QList<AppRule>> AppRule::decodeList(const QByteArray& bytes) {
    return decodeRecords<AppRule>(bytes);
}
