#include "DesktopApps/SiteAssociation.h"

#include "Base/DecodeError.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// A document with the given details, written as JSON text.
QByteArray document(const char* details) {
    return QByteArray(R"({"applinks":{"details":)") + details + "}}";
}

const SiteApp tracker{"tracker.example",
                      "ABCDE12345",
                      {"/*/issue/*", "/12/*", "/*/pull/?"},
                      {"/login"},
                      {"com.example.Tracker", "com.example.Tracker.Beta"}};

}

TEST(SiteAssociation, GlobMatchesTheWholeText) {
    const struct {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        {"/a*b", "/ab", true},
        {"/a*b", "/axyzb", true},
        {"/a*b", "/a/x/y/b", true},   // "*" crosses "/"
        {"/a*b", "/a/b/c", false},
        {"/a*b", "/Ab", false},   // case counts
        {"/a?", "/ab", true},
        {"/a?", "/a", false},
        {"/a?", "/abc", false},
        {"/a?", "/a/", true},
        {"*", "", true},
        {"*", "/anything/at/all", true},
        {"", "", true},
        {"", "/", false},
        {"/", "", false},
        {"**", "x", true},
        {"/*/", "//", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*x", "xxxxxxxxy", false},
        {"/\\*", "/\\anything", true},   // no escape character
        {"/*", "/*", true},
        {"/?", "/*", true},
        {"/*?", "/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteAssociation::glob(QString::fromUtf8(c.pattern), QString::fromUtf8(c.text)), c.matches)
            << '"' << c.pattern << "\" on \"" << c.text << '"';
}

TEST(SiteAssociation, GlobCountsWhatAReaderSeesAsOneCharacter) {
    const QString composed = QStringLiteral("/caf\u00e9"), decomposed = QStringLiteral("/cafe\u0301");
    EXPECT_TRUE(SiteAssociation::glob(QStringLiteral("/caf?"), decomposed));
    EXPECT_TRUE(SiteAssociation::glob(QStringLiteral("/caf?"), composed));
    EXPECT_TRUE(SiteAssociation::glob(composed, decomposed));
    EXPECT_TRUE(SiteAssociation::glob(QStringLiteral("/?"), QStringLiteral("/\U0001F600")));
    EXPECT_TRUE(SiteAssociation::glob(QStringLiteral("/a?b"), QStringLiteral("/a\r\nb")));
    EXPECT_FALSE(SiteAssociation::glob(QStringLiteral("/a??b"), QStringLiteral("/a\r\nb")));
}

TEST(SiteAssociation, TheWorkedDocument) {
    const QByteArray bytes = R"({
        "webcredentials": {"apps": ["ABCDE12345.com.example.Tracker"]},
        "applinks": {"details": [{
            "appIDs": ["ABCDE12345.com.example.Tracker"],
            "components": [
                {"/": "/*/issue/*", "?": {"tab": "files"}},
                {"/": "/login", "exclude": true, "comment": "sign-in stays in the browser"},
                {"/": "/12/*"}
            ]
        }]}
    })";
    const QList<SiteApp> entries = SiteAssociation::parse(bytes, "Tracker.example");
    ASSERT_EQ(entries.size(), 1);
    const SiteApp& entry = entries[0];
    EXPECT_EQ(entry,
              (SiteApp{"Tracker.example", "ABCDE12345", {"/*/issue/*", "/12/*"}, {"/login"}, {"com.example.Tracker"}}));

    EXPECT_TRUE(entry.takes(u"/acme/issue/42"));
    EXPECT_EQ(entry.words(u"/acme/issue/42"), QSet<QString>({"issue"}));
    EXPECT_FALSE(entry.takes(u"/login"));
    EXPECT_EQ(entry.words(u"/login"), std::nullopt);
    EXPECT_TRUE(entry.takes(u"/12/anything"));
    EXPECT_EQ(entry.words(u"/12/anything"), std::nullopt);   // only digits and wildcards
    EXPECT_FALSE(entry.takes(u"/acme/pulls"));
    EXPECT_EQ(entry.pages(), QStringList({"Tracker.example/\u2026/issue/\u2026"}));
}

TEST(SiteAssociation, DetailsAndIdentifiersThatDoNotFitAreSkippedOneByOne) {
    const struct {
        const char* what;
        QByteArray bytes;
        QList<SiteApp> entries;
    } cases[] = {
        {"not JSON", "{applinks", {}},
        {"a list at the top", "[]", {}},
        {"no applinks", R"({"appclips":{"apps":["ABCDE12345.a"]}})", {}},
        {"details keyed by app", R"({"applinks":{"details":{"ABCDE12345.a":{"paths":["*"]}}}})", {}},
        {"a detail that is no object", document(R"([{"appID":"ABCDE12345.a","paths":["*"]}, 3])"), {}},
        {"appIDs before appID",
         document(R"([{"appIDs":["ABCDE12345.a"],"appID":"ZYXWV98765.b","paths":["/x"]}])"),
         {{"h", "ABCDE12345", {"/x"}, {}, {"a"}}}},
        {"appIDs not a list of strings falls back to appID",
         document(R"([{"appIDs":"ABCDE12345.a","appID":"ZYXWV98765.b","paths":["/x"]},
                      {"appIDs":["ABCDE12345.c", 7],"paths":["/y"]}])"),
         {{"h", "ZYXWV98765", {"/x"}, {}, {"b"}}}},
        {"teams of 9 and 11 characters",
         document(R"([{"appIDs":["ABCDE1234.a","ABCDE123456.b","...","","ABCDE12345"],"paths":["/x"]}])"),
         {{"h", "ABCDE12345", {"/x"}, {}, {""}}}},
        {"two details of one team",
         document(R"([{"appID":"ABCDE12345.a","paths":["/x","/y"]},
                      {"appID":"ZYXWV98765.z","paths":["/z"]},
                      {"appID":"ABCDE12345.b","paths":["/y","NOT /w"]}])"),
         {{"h", "ABCDE12345", {"/x", "/y"}, {"/w"}, {"a", "b"}}, {"h", "ZYXWV98765", {"/z"}, {}, {"z"}}}},
        {"NOT only in capitals with one space",
         document(R"([{"appID":"ABCDE12345.a","paths":["NOT /a","not /b","NOT  /c","NOT"]}])"),
         {{"h", "ABCDE12345", {"not /b", "NOT"}, {"/a", " /c"}, {"a"}}}},
        {"paths with a number are not read",
         document(R"([{"appID":"ABCDE12345.a","paths":["/a", 1],"components":[{"/":"/c"}]}])"),
         {{"h", "ABCDE12345", {"/c"}, {}, {"a"}}}},
        {"components before paths; only a true exclude excludes",
         document(R"([{"appID":"ABCDE12345.a","paths":["/p"],
                       "components":[{"/":"/c1","exclude":true},{"/":"/c2","exclude":1},{"?":{"q":"1"}},{"/":5},
                                     {"/":"/c3","exclude":false}]}])"),
         {{"h", "ABCDE12345", {"/c2", "/c3", "/p"}, {"/c1"}, {"a"}}}},
        {"sorted by team",
         document(R"([{"appID":"ZZZZZ00000.z","paths":["/"]},{"appID":"AAAAA00000.a","paths":["/"]},
                      {"appID":"MMMMM00000.m","paths":["/"]}])"),
         {{"h", "AAAAA00000", {"/"}, {}, {"a"}},
          {"h", "MMMMM00000", {"/"}, {}, {"m"}},
          {"h", "ZZZZZ00000", {"/"}, {}, {"z"}}}},
        {"one detail, two identifiers of a team",
         document(R"([{"appIDs":["ABCDE12345.a","ABCDE12345.a"],"paths":["/x"]}])"),
         {{"h", "ABCDE12345", {"/x"}, {}, {"a"}}}},
        {"a dotted bundle identifier is kept whole",
         document(R"([{"appID":"ABCDE12345.com.example.App.Share","paths":["/x"]}])"),
         {{"h", "ABCDE12345", {"/x"}, {}, {"com.example.App.Share"}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SiteAssociation::parse(c.bytes, "h"), c.entries) << c.what;
}

TEST(SiteAssociation, CoverageLetsExclusionsWin) {
    const struct {
        SiteApp entry;
        const char* path;
        bool takes;
    } cases[] = {
        {tracker, "/acme/issue/1", true},
        {tracker, "/login", false},
        {{"h", "T", {"*"}, {"/private/*"}, {}}, "/private/x", false},
        {{"h", "T", {"/private/*", "*"}, {"/private/*"}, {}}, "/private/x", false},
        {{"h", "T", {}, {}, {}}, "/", false},
        {{"h", "T", {"/"}, {}, {}}, "", true},   // an empty path is "/"
        {{"h", "T", {""}, {}, {}}, "", false},
        {{"h", "T", {"*"}, {"/"}, {}}, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.entry.takes(QString::fromUtf8(c.path)), c.takes) << c.path;
}

TEST(SiteAssociation, WordsArePlainSegmentsWithALetterOfTheMatchingInclusions) {
    const SiteApp entry{
        "h", "T", {"/*/issue/*", "/*/issues/*", "/docs/v2/*", "/x?y/*", "/*/issue/new"}, {"/docs/v2/secret"}, {}};
    EXPECT_EQ(entry.words(u"/acme/issue/new"), QSet<QString>({"issue", "new"}));
    EXPECT_EQ(entry.words(u"/docs/v2/intro"), QSet<QString>({"docs", "v2"}));
    EXPECT_EQ(entry.words(u"/docs/v2/secret"), std::nullopt);
    EXPECT_EQ(entry.words(u"/xay/1"), std::nullopt);
    EXPECT_EQ(entry.words(u"/other"), std::nullopt);
}

TEST(SiteAssociation, PagesShowInclusionsWithALetter) {
    const SiteApp entry{"h.example", "T", {"/*/issue/*", "/*", "*", "/12/*", "/a*b", "/team?"}, {"/x"}, {}};
    EXPECT_EQ(entry.pages(), QStringList({"h.example/\u2026/issue/\u2026", "h.example/a\u2026b", "h.example/team?"}));
    EXPECT_TRUE((SiteApp{"h", "T", {"/*"}, {}, {}}.pages().isEmpty()));
}

TEST(SiteAssociation, UniqueKeepsTheFirstOfEach) {
    EXPECT_EQ(SiteAssociation::unique({"b", "a", "b", "c", "a"}), QStringList({"b", "a", "c"}));
    EXPECT_EQ(SiteAssociation::unique({}), QStringList());
}

TEST(SiteAssociation, StoredEntriesReadBackAndNeedAllButApps) {
    const QList<SiteApp> list{tracker, SiteApp{"h", "ZYXWV98765", {}, {}, {}}};
    EXPECT_EQ(SiteApp::decodeList(SiteApp::encodeList(list)), list);
    EXPECT_EQ(tracker.encode().keys(), QStringList({"apps", "exclude", "host", "include", "team"}));

    QJsonObject noApps = tracker.encode();
    noApps.remove("apps");
    SiteApp withoutApps = tracker;
    withoutApps.apps.clear();
    EXPECT_EQ(SiteApp::decode(noApps), withoutApps);
    noApps.insert("apps", QJsonValue::Null);
    EXPECT_EQ(SiteApp::decode(noApps), withoutApps);

    const struct {
        const char* member;
        QJsonValue value;
    } broken[] = {
        {"host", QJsonValue::Undefined},
        {"team", QJsonValue::Undefined},
        {"include", QJsonValue::Undefined},
        {"exclude", QJsonValue::Undefined},
        {"team", 10},
        {"include", "/x"},
        {"exclude", QJsonArray{"/x", 1}},
        {"apps", "com.example.Tracker"},
    };
    for (const auto& c : broken) {
        QJsonObject object = tracker.encode();
        if (c.value.isUndefined())
            object.remove(c.member);
        else
            object.insert(c.member, c.value);
        EXPECT_THROW(SiteApp::decode(object), DecodeError) << c.member;
        // One record that does not read refuses the stored list.
        const QByteArray stored = QJsonDocument(QJsonArray{tracker.encode(), object}).toJson();
        EXPECT_EQ(SiteApp::decodeList(stored), std::nullopt) << c.member;
    }
    EXPECT_EQ(SiteApp::decodeList("{}"), std::nullopt);
    EXPECT_EQ(SiteApp::decodeList("[]"), QList<SiteApp>());
}
