/*
 * Pins down the stored JSON form of AppLink and of the PathPiece and LinkPart values inside it.
 * Records go through encode and decode and must come back equal, fixed strings hold the exact
 * stored text, and damaged input must throw DecodeError. Lists behave differently from single
 * records: encodeList and decodeList report failure with an empty optional. Most tests start from
 * issueRule and change one thing, so a failure points at that change. Records already stored
 * depend on this form, so an edit to an expected string here means old data may no longer read.
 */
#include "DesktopApps/AppLink.h"

#include "Base/DecodeError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QJsonValue json(const char* text) {
    // The brackets let a bare value such as "word" through the parser, which wants an array or
    // object at the top level. The value is then taken back out as the first element.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    EXPECT_TRUE(document.isArray()) << text;
    return document.array().at(0);
}

// Compact output has no spaces, and QJsonObject keeps its keys sorted, so the same object gives
// the same text and can be compared with a literal.
QString text(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A rule that uses each of the five kinds of link part and both kinds of path piece. The path fits
// the example page: acme is letters, issue is the word, 42 is digits, and Path{2} counts from
// zero, so it refers to 42.
AppLink issueRule() {
    return AppLink{
        "com.example.Tracker",
        "Tracker",
        "example.com",
        true,
        {PathPiece{PathPiece::Value{ValueKind::letters}}, PathPiece{PathPiece::Word{"issue"}},
         PathPiece{PathPiece::Value{ValueKind::digits}}},
        {LinkPart{LinkPart::Text{"tracker://"}}, LinkPart{LinkPart::Host{}}, LinkPart{LinkPart::Text{"/"}},
         LinkPart{LinkPart::Path{2}}, LinkPart{LinkPart::Query{"tab"}}, LinkPart{LinkPart::Site{}}},
        "https://www.example.com/acme/issue/42?tab=files",
        1712345678.123456,
    };
}

// A stored record with one member replaced (or removed, for an undefined value).
QJsonObject storedWith(const char* member, const QJsonValue& value) {
    QJsonObject object = issueRule().encode();
    if (value.isUndefined())
        object.remove(QLatin1String(member));
    else
        object.insert(QLatin1String(member), value);
    return object;
}

}

TEST(AppLink, EveryRecordReadsBackEqual) {
    // The smallest record: no path, no template, and a time of zero that must not be taken for a
    // missing one.
    AppLink empty{"com.example.App", "App", "a.example", false, {}, {}, "https://a.example/", 0};
    AppLink extremes = issueRule();
    // The largest qint64 is 9223372036854775807, which a double would round up by one, so these
    // indexes come back equal only if they stay integers all the way.
    extremes.linkTemplate = {LinkPart{LinkPart::Path{std::numeric_limits<qint64>::max()}},
                             LinkPart{LinkPart::Path{std::numeric_limits<qint64>::min()}}, LinkPart{LinkPart::Path{0}}};
    // Quotes, a backslash and a letter beyond ASCII need escaping or UTF-8 once the record is
    // written as bytes.
    extremes.path = {PathPiece{PathPiece::Value{ValueKind::hex}}, PathPiece{PathPiece::Value{ValueKind::any}},
                     PathPiece{PathPiece::Word{"caf\u00e9 \"quoted\" \\ /"}}};
    extremes.learned = -0.000001;
    AppLink late = issueRule();
    // Near this size neighbouring doubles lie about 0.0000005 apart, so six decimals still
    // survive, provided the number is written with full precision.
    late.learned = 4102444800.999999;

    const AppLink records[] = {empty, issueRule(), extremes, late};
    for (const AppLink& record : records) {
        const AppLink back = AppLink::decode(record.encode());
        EXPECT_EQ(back, record) << qPrintable(text(record.encode()));
        // Equal records must hash alike under the same seed, or a QSet or QHash would lose them.
        EXPECT_EQ(qHash(back, 7), qHash(record, 7));
    }
    // The loop above compares objects in memory; this passes the same records through real JSON
    // bytes, where escaping and number formatting come into play.
    const auto bytes = AppLink::encodeList({records[0], records[1], records[2], records[3]});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(AppLink::decodeList(*bytes), QList<AppLink>({records[0], records[1], records[2], records[3]}));

    // The empty pattern and template are stored as empty arrays.
    EXPECT_EQ(empty.encode().value("path"), QJsonArray());
    EXPECT_EQ(empty.encode().value("template"), QJsonArray());
}

TEST(AppLink, StoredFormKeepsOneMemberPerCaseWithItsPayloadUnderUnderscoreZero) {
    const struct {
        LinkPart part;
        const char* stored;
    } parts[] = {
        {LinkPart{LinkPart::Text{"x://"}}, R"({"text":{"_0":"x://"}})"},
        {LinkPart{LinkPart::Host{}}, R"({"host":{}})"},
        {LinkPart{LinkPart::Site{}}, R"({"site":{}})"},
        {LinkPart{LinkPart::Path{3}}, R"({"path":{"_0":3}})"},
        {LinkPart{LinkPart::Query{"id"}}, R"({"query":{"_0":"id"}})"},
    };
    // Both directions are checked against the literal, since an encoder and decoder that changed
    // together would still agree with each other.
    for (const auto& c : parts) {
        EXPECT_EQ(text(c.part.encode()), c.stored);
        EXPECT_EQ(LinkPart::decode(json(c.stored)), c.part) << c.stored;
    }
    EXPECT_EQ(text(PathPiece{PathPiece::Word{"issue"}}.encode()), R"({"word":{"_0":"issue"}})");
    for (const ValueKind kind : {ValueKind::digits, ValueKind::hex, ValueKind::letters, ValueKind::any}) {
        const QJsonObject stored = PathPiece{PathPiece::Value{kind}}.encode();
        EXPECT_EQ(text(stored), R"({"value":{"_0":")" + rawValue(kind) + R"("}})");
        EXPECT_EQ(valueKindFromRaw(rawValue(kind)), kind);
    }

    const QJsonObject rule = issueRule().encode();
    // The keys come out sorted, not in the order of the fields. As the whole list is compared, a
    // new stored member has to be added here too.
    EXPECT_EQ(rule.keys(),
              QStringList({"anyHost", "app", "appName", "example", "host", "learned", "path", "template"}));
    EXPECT_EQ(rule.value("anyHost"), QJsonValue(true));
    EXPECT_EQ(rule.value("learned"), QJsonValue(1712345678.123456));
    EXPECT_EQ(text(rule.value("path").toArray()[2].toObject()), R"({"value":{"_0":"digits"}})");
}

TEST(AppLink, EnumerationObjectsNeedExactlyOneCaseAndItsPayload) {
    const struct {
        const char* stored;
        bool reads;
    } pieces[] = {
        {R"({"word":{"_0":"a"},"note":1})", true},   // another member is ignored
        {R"({"word":{"_0":"a","_1":2}})", true},
        {R"({"value":{"_0":"hex"}})", true},
        {R"({"word":{"_0":"a"},"value":{"_0":"any"}})", false},   // two cases
        {R"({})", false},
        {R"({"note":{"_0":"a"}})", false},
        {R"({"Word":{"_0":"a"}})", false},   // names are case-sensitive
        {R"({"word":{}})", false},
        {R"({"word":{"_0":5}})", false},
        {R"({"word":{"_0":null}})", false},
        {R"({"word":"a"})", false},
        {R"({"value":{"_0":"Digits"}})", false},
        {R"({"value":{"_0":"number"}})", false},
        {R"("word")", false},
    };
    // Rows that read are checked for not throwing, not for the value they give; the equality tests
    // above cover the values.
    for (const auto& c : pieces) {
        if (c.reads)
            EXPECT_NO_THROW(PathPiece::decode(json(c.stored))) << c.stored;
        else
            EXPECT_THROW(PathPiece::decode(json(c.stored)), DecodeError) << c.stored;
    }

    // Host and Site need an object but ignore what is in it. A path index must be a whole number
    // within qint64: 3.0 and -1 read, 1.5 and 1e30 do not.
    const struct {
        const char* stored;
        bool reads;
    } parts[] = {
        {R"({"host":{"_0":"ignored"}})", true}, {R"({"site":{},"x":[]})", true},   {R"({"path":{"_0":3.0}})", true},
        {R"({"path":{"_0":-1}})", true},        {R"({"host":true})", false},       {R"({"site":[]})", false},
        {R"({"host":{},"site":{}})", false},    {R"({"path":{"_0":1.5}})", false}, {R"({"path":{"_0":"2"}})", false},
        {R"({"path":{"_0":1e30}})", false},     {R"({"path":{}})", false},         {R"({"query":{"_0":false}})", false},
        {R"({"text":{"0":"x"}})", false},
    };
    for (const auto& c : parts) {
        if (c.reads)
            EXPECT_NO_THROW(LinkPart::decode(json(c.stored))) << c.stored;
        else
            EXPECT_THROW(LinkPart::decode(json(c.stored)), DecodeError) << c.stored;
    }
}

TEST(AppLink, ARecordNeedsAllEightMembersOfTheirTypes) {
    const struct {
        const char* member;
        // Undefined makes storedWith remove the member; any other value, null included, takes its
        // place.
        QJsonValue value;
    } broken[] = {
        {"app", QJsonValue::Undefined},
        {"appName", QJsonValue::Undefined},
        {"host", QJsonValue::Undefined},
        {"anyHost", QJsonValue::Undefined},
        {"path", QJsonValue::Undefined},
        {"template", QJsonValue::Undefined},
        {"example", QJsonValue::Undefined},
        {"learned", QJsonValue::Undefined},
        {"app", QJsonValue::Null},
        {"appName", 3},
        {"anyHost", 1},
        {"anyHost", "true"},
        {"path", QJsonObject()},
        {"template", "[]"},
        {"learned", "1712345678"},
        {"path", QJsonArray{json(R"({"value":{"_0":"octal"}})")}},
    };
    for (const auto& c : broken)
        EXPECT_THROW(AppLink::decode(storedWith(c.member, c.value)), DecodeError) << c.member;

    EXPECT_EQ(AppLink::decode(storedWith("note", "ignored")), issueRule());
    // A whole number is as good as a fraction for the time.
    EXPECT_EQ(AppLink::decode(storedWith("learned", 12)).learned, 12.0);
    EXPECT_THROW(AppLink::decode(QJsonArray()), DecodeError);
}

// An empty optional means the bytes could not be read, which callers can tell from "[]", a
// readable list with nothing in it.
TEST(AppLink, TheStoredListIsTakenWholeOrNotAtAll) {
    const QJsonObject good = issueRule().encode();
    const QJsonObject bad = storedWith("learned", QJsonValue::Undefined);
    const auto list = [](const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); };

    EXPECT_EQ(AppLink::decodeList(list({good, good})), QList<AppLink>({issueRule(), issueRule()}));
    EXPECT_EQ(AppLink::decodeList("[]"), QList<AppLink>());
    EXPECT_EQ(AppLink::decodeList(list({good, bad})), std::nullopt);
    EXPECT_EQ(AppLink::decodeList(list({good, 5})), std::nullopt);
    EXPECT_EQ(AppLink::decodeList(QJsonDocument(good).toJson()), std::nullopt);   // not a list
    EXPECT_EQ(AppLink::decodeList("[{"), std::nullopt);
    EXPECT_EQ(AppLink::decodeList(""), std::nullopt);

    // A time JSON cannot hold is never written, so the stored list never turns unreadable.
    AppLink broken = issueRule();
    // One such record makes the whole list fail, even next to a good one.
    for (const double time : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        broken.learned = time;
        EXPECT_EQ(AppLink::encodeList({issueRule(), broken}), std::nullopt);
    }
}

TEST(AppLink, EqualityCoversEveryFieldTheTimeIncluded) {
    AppLink later = issueRule();
    later.learned += 1;
    EXPECT_NE(later, issueRule());
    AppLink otherPart = issueRule();
    // Host and Site carry no data, so the two differ only in which case is held.
    otherPart.linkTemplate[1] = LinkPart{LinkPart::Site{}};
    EXPECT_NE(otherPart, issueRule());
    // The word's text is the same as the kind's stored name, so comparing texts alone would call
    // these equal.
    EXPECT_NE(PathPiece{PathPiece::Word{"any"}}, PathPiece{PathPiece::Value{ValueKind::any}});
}
