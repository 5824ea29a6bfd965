#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

// A link the user moved from the profile it was opened in to another one.
struct TakenBack {
    QString profile;   // the Profile key it was taken back from
    QString url;       // the link as it was opened
    double time = 0;   // when, in seconds since 1970

    static constexpr double keepFor = 7776000;   // 90 days: older records are dropped
    static constexpr int keepAtMost = 300;       // the newest records kept

    // The form in which a record's link is compared with a history visit: the text before the
    // first "#" (leading "#"s skipped), without trailing "/"s. Nothing else changes.
    static QString address(QStringView text);

    QJsonObject encode() const;                         // {"profile", "url", "time"}
    static TakenBack decode(const QJsonValue& value);   // throws DecodeError

    // The stored list: a JSON array of records. A list that does not decode whole reads as empty.
    static QByteArray encodeList(const QList<TakenBack>& list);
    static QList<TakenBack> decodeList(const QByteArray& bytes);

    bool operator==(const TakenBack&) const = default;
};
