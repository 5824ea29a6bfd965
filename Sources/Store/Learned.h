#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One pick learned from the user: a profile picked (weight +1) or undone (−1) for a site.
struct Learned {
    QString site;                    // the registrable site of the link's host
    std::optional<QString> source;   // the app the link came from; nothing when none was found
    QString profile;                 // the Profile key
    double weight = 0;               // other weights are summed the same way
    double time = 0;                 // when it was learned, seconds since 1970
    // The link's learned path (up to six lower-cased segments joined by "/"); "" when the link
    // had no path; nothing when no link was given.
    std::optional<QString> path;

    // The most picks kept; the oldest go first.
    static constexpr int keepAtMost = 500;

    // {"site", "source", "profile", "weight", "time", "path"}; "source" and "path" left out when
    // absent.
    QJsonObject encode() const;
    // Throws DecodeError; "source" and "path" may be missing (or null), the rest are required.
    static Learned decode(const QJsonValue& value);

    // The stored list: a JSON array of records. A record whose numbers are not finite cannot be
    // written as JSON and is left out rather than losing the list. A list that does not decode
    // whole reads as nothing.
    static QByteArray encodeList(const QList<Learned>& list);
    static std::optional<QList<Learned>> decodeList(const QByteArray& bytes);

    bool operator==(const Learned&) const = default;
};
