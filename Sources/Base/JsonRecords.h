#pragma once

#include "Base/DecodeError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QList>

#include <optional>

// Stored lists of records: one compact JSON array, each element made by the record's encode() and
// read back by its static decode(), which throws DecodeError.

// The whole list, or nothing when the bytes are no array or one element does not decode.
template <typename Record>
std::optional<QList<Record>> decodeRecords(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isArray())
        return std::nullopt;
    QList<Record> list;
    try {
        for (const QJsonValue& value : document.array())
            list.append(Record::decode(value));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    return list;
}

// The records that `keep` accepts, in order: a record that JSON cannot hold (a number that is not
// finite) is left out rather than spoiling the list.
template <typename Record, typename Keep>
QByteArray encodeRecords(const QList<Record>& list, Keep keep) {
    QJsonArray array;
    for (const Record& record : list) {
        if (keep(record))
            array.append(record.encode());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}
