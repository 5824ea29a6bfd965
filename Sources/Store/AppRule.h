#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A rule that sends every link clicked in one desktop app to one profile.
struct AppRule {
    QString app;       // the app's bundle identifier; empty when only the name is known
    QString name;      // the app's display name
    QString profile;   // the Profile key its links go to
    double time = 0;   // when the rule was made, seconds since 1970

    // The identifier when there is one, else the name lower-cased: two rules of one identity are
    // rules for the same app.
    QString id() const;

    // Whether the rule is for the app named so: by identifier when both are known, else by name
    // (case ignored); never by name alone when no name is given.
    bool matches(const std::optional<QString>& app, const std::optional<QString>& name) const;

    QJsonObject encode() const;                       // {"app", "name", "profile", "time"}
    static AppRule decode(const QJsonValue& value);   // throws DecodeError; all four required

    // The stored list: a JSON array of records. A record whose time is not a finite number cannot
    // be written as JSON and is left out rather than losing the list. A list that does not decode
    // whole reads as nothing.
    static QByteArray encodeList(const QList<AppRule>& list);
    static std::optional<QList<AppRule>> decodeList(const QByteArray& bytes);

    bool operator==(const AppRule&) const = default;
};
