/*
 * Turns learned app-link rules into their stored JSON and back, and gives them hashes and a
 * readable shape. Writing runs top down: encodeList calls AppLink::encode, which calls encode on
 * each path piece and template part, and those wrap their payload through enumObject and payload.
 * Reading mirrors this through the decode functions, where caseOf picks the variant alternative
 * and the member helpers check JSON types. Failure differs by direction: decoding throws
 * DecodeError at the first mismatch, while encodeList returns nothing. A change to one direction
 * needs the same change in the other, or stored rules stop loading.
 */
#include "DesktopApps/AppLink.h"

#include "Base/DecodeError.h"
#include "Base/JsonRecords.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <initializer_list>

namespace {

// Shared by the encoders and decoders, so the two sides cannot disagree on the member name.
const QString payloadKey = QStringLiteral("_0");

// The one case member of an enumeration object and the object it holds. Members of other names
// are ignored; none or several case members, or a case member that is no object, do not decode.
std::pair<QString, QJsonObject> caseOf(const QJsonValue& value, std::initializer_list<const char*> cases) {
    if (!value.isObject())
        throw DecodeError();
    const QJsonObject object = value.toObject();
    std::optional<QString> found;
    for (const char* name : cases) {
        if (!object.contains(QLatin1String(name)))
            continue;
        // A second case name makes the object ambiguous, so {"word": …, "value": …} is refused
        // instead of taking whichever is listed first.
        if (found)
            throw DecodeError();
        found = QString::fromLatin1(name);
    }
    if (!found)
        throw DecodeError();
    // The case member must hold an object even for a case without payload: {"host": {}} passes,
    // {"host": null} throws.
    const QJsonValue inner = object.value(*found);
    if (!inner.isObject())
        throw DecodeError();
    return {*found, inner.toObject()};
}

// An absent key reads as an undefined value, which is no string, so it throws just like a member
// of the wrong type. An empty string is accepted.
QString stringMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw DecodeError();
    return value.toString();
}

// A whole number that fits 64 bits: 3 and 3.0 do, 3.5 and 1e30 do not.
qint64 integerMember(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        throw DecodeError();
    // toInteger hands back its argument when the number has no exact 64-bit form, so two different
    // defaults expose that case: 3.5 gives 0 and then 1 and throws, while a real 0 gives 0 both
    // times and is returned.
    const qint64 whole = value.toInteger(0);
    if (whole != value.toInteger(1))
        throw DecodeError();
    return whole;
}

// Without a second argument the inner object is empty, which is the stored form of a case that has
// no payload.
QJsonObject enumObject(const QString& name, const QJsonObject& inner = {}) {
    return QJsonObject{{name, inner}};
}

QJsonObject payload(const QJsonValue& value) {
    return QJsonObject{{payloadKey, value}};
}

}

// These texts end up in stored rules, so changing one makes rules already saved with it
// undecodable. The last kind leaves the switch by break, so the function returns a text on every
// path.
QString rawValue(ValueKind kind) {
    switch (kind) {
    case ValueKind::digits:
        return QStringLiteral("digits");
    case ValueKind::hex:
        return QStringLiteral("hex");
    case ValueKind::letters:
        return QStringLiteral("letters");
    case ValueKind::any:
        break;
    }
    return QStringLiteral("any");
}

// Compares against rawValue itself, so the two directions share one set of texts. A new kind has
// to be added to this list too, or its stored text would not be read back. The comparison is
// case-sensitive: "Hex" gives nothing.
std::optional<ValueKind> valueKindFromRaw(QStringView text) {
    for (const ValueKind kind : {ValueKind::digits, ValueKind::hex, ValueKind::letters, ValueKind::any})
        if (text == rawValue(kind))
            return kind;
    return std::nullopt;
}

QJsonObject PathPiece::encode() const {
    if (const auto* word = std::get_if<Word>(&value))
        return enumObject(QStringLiteral("word"), payload(word->text));
    return enumObject(QStringLiteral("value"), payload(rawValue(std::get<Value>(value).kind)));
}

PathPiece PathPiece::decode(const QJsonValue& value) {
    const auto [name, inner] = caseOf(value, {"word", "value"});
    if (name == u"word")
        return PathPiece{Word{stringMember(inner, payloadKey)}};
    // The text must name a known kind; an unknown one fails the decoding and is not taken as
    // ValueKind::any, which would make the rule match more pages than it was stored for.
    const auto kind = valueKindFromRaw(stringMember(inner, payloadKey));
    if (!kind)
        throw DecodeError();
    return PathPiece{Value{*kind}};
}

// std::visit needs an overload for each alternative of the variant, so a new kind of part does not
// compile until it is given a stored form here.
QJsonObject LinkPart::encode() const {
    struct Encoder {
        QJsonObject operator()(const Text& part) const {
            return enumObject(QStringLiteral("text"), payload(part.text));
        }
        QJsonObject operator()(const Host&) const { return enumObject(QStringLiteral("host")); }
        QJsonObject operator()(const Site&) const { return enumObject(QStringLiteral("site")); }
        QJsonObject operator()(const Path& part) const {
            return enumObject(QStringLiteral("path"), payload(part.index));
        }
        QJsonObject operator()(const Query& part) const {
            return enumObject(QStringLiteral("query"), payload(part.name));
        }
    };
    return std::visit(Encoder{}, value);
}

LinkPart LinkPart::decode(const QJsonValue& value) {
    const auto [name, inner] = caseOf(value, {"text", "host", "site", "path", "query"});
    if (name == u"text")
        return LinkPart{Text{stringMember(inner, payloadKey)}};
    if (name == u"host")
        return LinkPart{Host{}};
    if (name == u"site")
        return LinkPart{Site{}};
    // The index must be whole but its range is not checked here, since the number of segments is
    // known only once a link is converted; filled() in AppLinks.cpp refuses an index outside the
    // link.
    if (name == u"path")
        return LinkPart{Path{integerMember(inner, payloadKey)}};
    // caseOf returns one of the listed names and the other four are handled above, so this can
    // only be "query". A name added to the list needs its own branch before this line.
    return LinkPart{Query{stringMember(inner, payloadKey)}};
}

// For host "example.com" with the word "docs" and one variable piece this gives
// "example.com/docs/…"; a rule without path pieces gives the host alone.
QString AppLink::shape() const {
    QStringList pieces{host};
    for (const PathPiece& piece : path) {
        const auto* word = std::get_if<PathPiece::Word>(&piece.value);
        pieces.append(word ? word->text : QStringLiteral("\u2026"));
    }
    return pieces.join(u'/');
}

// Both arrays keep the order of their lists: path pieces are matched to segments by position, and
// the template is filled from front to back.
QJsonObject AppLink::encode() const {
    QJsonArray pieces, parts;
    for (const PathPiece& piece : path)
        pieces.append(piece.encode());
    for (const LinkPart& part : linkTemplate)
        parts.append(part.encode());
    return QJsonObject{
        {QStringLiteral("app"), app},         {QStringLiteral("appName"), appName}, {QStringLiteral("host"), host},
        {QStringLiteral("anyHost"), anyHost}, {QStringLiteral("path"), pieces},     {QStringLiteral("template"), parts},
        {QStringLiteral("example"), example}, {QStringLiteral("learned"), learned},
    };
}

AppLink AppLink::decode(const QJsonValue& value) {
    if (!value.isObject())
        throw DecodeError();
    const QJsonObject object = value.toObject();
    // A missing member comes back undefined and so fails the type checks below, which makes
    // absence and a wrong type the same error.
    const QJsonValue anyHost = object.value(QLatin1String("anyHost"));
    const QJsonValue path = object.value(QLatin1String("path"));
    const QJsonValue parts = object.value(QLatin1String("template"));
    const QJsonValue learned = object.value(QLatin1String("learned"));
    if (!anyHost.isBool() || !path.isArray() || !parts.isArray() || !learned.isDouble()
        || !std::isfinite(learned.toDouble()))
        throw DecodeError();

    AppLink link;
    link.app = stringMember(object, QStringLiteral("app"));
    link.appName = stringMember(object, QStringLiteral("appName"));
    link.host = stringMember(object, QStringLiteral("host"));
    link.anyHost = anyHost.toBool();
    // An exception from any piece leaves the function, so no half-filled rule reaches the caller.
    for (const QJsonValue& piece : path.toArray())
        link.path.append(PathPiece::decode(piece));
    for (const QJsonValue& part : parts.toArray())
        link.linkTemplate.append(LinkPart::decode(part));
    link.example = stringMember(object, QStringLiteral("example"));
    link.learned = learned.toDouble();
    return link;
}

std::optional<QByteArray> AppLink::encodeList(const QList<AppLink>& list) {
    QJsonArray array;
    for (const AppLink& link : list) {
        // Qt writes a non-finite number as null, which decode would refuse because it is no
        // double. An empty list is no failure and gives "[]".
        if (!std::isfinite(link.learned))
            return std::nullopt;
        array.append(link.encode());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<AppLink>> AppLink::decodeList(const QByteArray& bytes) {
    return decodeRecords<AppLink>(bytes);
}

// The cast selects Qt's hash for int; passing the kind itself would call this same function
// without end.
size_t qHash(ValueKind kind, size_t seed) noexcept {
    return qHash(int(kind), seed);
}

// The leading 0 or 1 tells the alternatives apart, so a word and a variable piece feed different
// input to the hash.
size_t qHash(const PathPiece& piece, size_t seed) noexcept {
    if (const auto* word = std::get_if<PathPiece::Word>(&piece.value))
        return qHashMulti(seed, 0, word->text);
    return qHashMulti(seed, 1, std::get<PathPiece::Value>(piece.value).kind);
}

size_t qHash(const LinkPart& part, size_t seed) noexcept {
    struct Hasher {
        size_t seed;
        size_t operator()(const LinkPart::Text& text) const { return qHashMulti(seed, 0, text.text); }
        size_t operator()(const LinkPart::Host&) const { return qHashMulti(seed, 1); }
        size_t operator()(const LinkPart::Site&) const { return qHashMulti(seed, 2); }
        size_t operator()(const LinkPart::Path& path) const { return qHashMulti(seed, 3, path.index); }
        size_t operator()(const LinkPart::Query& query) const { return qHashMulti(seed, 4, query.name); }
    };
    return std::visit(Hasher{seed}, part.value);
}

// Takes in the same eight fields that operator== compares, so equal rules hash alike. The two
// lists are hashed in order, because swapping pieces makes a different rule.
size_t qHash(const AppLink& link, size_t seed) noexcept {
    return qHashMulti(seed, link.app, link.appName, link.host, link.anyHost,
                      qHashRange(link.path.begin(), link.path.end()),
                      qHashRange(link.linkTemplate.begin(), link.linkTemplate.end()), link.example, link.learned);
}
