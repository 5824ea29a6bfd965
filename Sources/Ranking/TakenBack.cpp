/*
 * Gives links a form for comparison and turns records into JSON and back. The list functions
 * handle each record through encode and decode; decode throws on a malformed record, and
 * decodeList catches that.
 */
#include "Ranking/TakenBack.h"

#include "Base/DecodeError.h"

#include <QJsonArray>
#include <QJsonDocument>

QString TakenBack::address(QStringView text) {
    QStringView result = text;
    // The first piece of a split at "#" that drops empty pieces: leading "#"s are skipped.
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'#')
        ++start;
    // "##a/b/#c" is cut to "a/b/" and ends as "a/b"; a text of nothing but "#"s has no piece and
    // stays whole.
    if (start < text.size()) {
        const qsizetype hash = text.indexOf(u'#', start);
        result = text.mid(start, hash < 0 ? text.size() - start : hash - start);
    }
    while (result.endsWith(u'/'))
        result.chop(1);
    return result.toString();
}

QJsonObject TakenBack::encode() const {
    return QJsonObject{
        {QStringLiteral("profile"), profile}, {QStringLiteral("url"), url}, {QStringLiteral("time"), time}};
}

TakenBack TakenBack::decode(const QJsonValue& value) {
    // A value that is no object gives an empty one here, so the lookups are harmless and the check
    // below rejects it.
    const QJsonObject object = value.toObject();
    const QJsonValue profile = object.value(QLatin1String("profile"));
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue time = object.value(QLatin1String("time"));
    if (!value.isObject() || !profile.isString() || !url.isString() || !time.isDouble())
        throw DecodeError();
    return TakenBack{profile.toString(), url.toString(), time.toDouble()};
}

QByteArray TakenBack::encodeList(const QList<TakenBack>& list) {
    QJsonArray array;
    for (const TakenBack& record : list)
        array.append(record.encode());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<TakenBack> TakenBack::decodeList(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Bytes that do not parse give a null document, which is no array either.
    if (!document.isArray())
        return {};
    QList<TakenBack> list;
    try {
        for (const QJsonValue& value : document.array())
            list.append(decode(value));
    } catch (const DecodeError&) {
        // Records decoded before the bad one are discarded too.
        return {};
    }
    return list;
}
