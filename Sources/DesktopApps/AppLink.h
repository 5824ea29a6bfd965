#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

// Learned app links: rules that turn a web link of one site into a link of a desktop app's own
// scheme. Their JSON form below is what the preferences store, so it never changes shape: an
// enumeration value is an object with one member named after its case, holding an object with
// the payload under "_0" (an empty object for a case without one).
//
// Decoding is strict: every listed member must be present and of its JSON type; members of other
// names are ignored at every level. A record that does not decode throws DecodeError.

// The kind of text a variable path segment holds.
enum class ValueKind { digits, hex, letters, any };

QString rawValue(ValueKind kind);                              // "digits", "hex", "letters", "any"
std::optional<ValueKind> valueKindFromRaw(QStringView text);   // exactly those texts

// One segment of a path pattern.
struct PathPiece {
    struct Word {   // the segment equals the text exactly
        QString text;
        bool operator==(const Word&) const = default;
    };
    struct Value {   // a variable segment of this kind
        ValueKind kind = ValueKind::any;
        bool operator==(const Value&) const = default;
    };

    std::variant<Word, Value> value;
    bool operator==(const PathPiece&) const = default;

    QJsonObject encode() const;                         // {"word": {"_0": t}}, {"value": {"_0": "digits"}}
    static PathPiece decode(const QJsonValue& value);   // throws DecodeError
};

// One piece of an app-link template, standing for a piece of the web link.
struct LinkPart {
    struct Text {   // the text, literally
        QString text;
        bool operator==(const Text&) const = default;
    };
    struct Host {   // the web link's host
        bool operator==(const Host&) const = default;
    };
    struct Site {   // the web link's registrable site
        bool operator==(const Site&) const = default;
    };
    struct Path {   // the web link's path segment with this index, from 0
        qint64 index = 0;
        bool operator==(const Path&) const = default;
    };
    struct Query {   // the value of the web link's query item with this name
        QString name;
        bool operator==(const Query&) const = default;
    };

    std::variant<Text, Host, Site, Path, Query> value;
    bool operator==(const LinkPart&) const = default;

    QJsonObject encode() const;                        // {"text": {"_0": t}}, {"host": {}}, {"path": {"_0": 2}}, ...
    static LinkPart decode(const QJsonValue& value);   // throws DecodeError
};

// One learned rule. Equal only when every field is, learned included: the same rule learned at
// two moments gives two records.
struct AppLink {
    QString app;       // bundle identifier of the app that opens the links
    QString appName;   // its display name when the rule was learned
    QString host;      // the web host; the registrable site when anyHost is set
    bool anyHost = false;
    QList<PathPiece> path;          // one piece per path segment
    QList<LinkPart> linkTemplate;   // how the app link is put together ("template" when stored)
    QString example;                // the web link the rule was learned from
    double learned = 0;             // seconds since 1970

    bool operator==(const AppLink&) const = default;

    // The rule as shown: its host and path pieces joined with "/", a variable piece as "…".
    QString shape() const;

    // The eight members "app", "appName", "host", "anyHost", "path", "template", "example", "learned".
    QJsonObject encode() const;
    static AppLink decode(const QJsonValue& value);   // throws DecodeError

    // The stored list, one JSON array. Nothing when a record's time is not a finite number (JSON
    // has no way to write it, and a list written without it would never read back).
    static std::optional<QByteArray> encodeList(const QList<AppLink>& list);
    // Nothing unless the bytes are a JSON array whose every element decodes: the list is taken
    // whole or not at all.
    static std::optional<QList<AppLink>> decodeList(const QByteArray& bytes);
};

size_t qHash(ValueKind kind, size_t seed = 0) noexcept;
size_t qHash(const PathPiece& piece, size_t seed = 0) noexcept;
size_t qHash(const LinkPart& part, size_t seed = 0) noexcept;
size_t qHash(const AppLink& link, size_t seed = 0) noexcept;
