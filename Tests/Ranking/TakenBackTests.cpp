/*
 * Checks the normal form of a link and the JSON form of TakenBack records. Bytes that hold a
 * broken record decode to an empty list, while decoding a single broken object throws.
 */
#include "Base/DecodeError.h"
#include "Ranking/TakenBack.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

// Slashes are trimmed after the fragment is cut: a/b/#top becomes a/b/ and then a/b. A leading #
// is passed over, so #a#b gives a.
TEST(TakenBack, AddressNormalForm) {
    const struct {
        const char* text;
        const char* address;
    } cases[] = {
        {"a/b/#top", "a/b"}, {"a/b//", "a/b"}, {"a#b/", "a"},
        {"/", ""},           {"///", ""},      {"", ""},
        {"##", "##"},        {"#a#b", "a"},    {"https://A.com/x?q=1%20#f", "https://A.com/x?q=1%20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TakenBack::address(QString(c.text)), c.address) << c.text;
}

TEST(TakenBack, StoredFormRoundTripsAndRefusesBrokenRecords) {
    // The quarter second shows that fractions of a time survive.
    const QList<TakenBack> list = {{"com.google.Chrome|Default", "https://a.com/", 1.7e9 + 0.25},
                                   {"org.mozilla.firefox|/p#2", "https://b.com/#x", 12}};
    EXPECT_EQ(TakenBack::decodeList(TakenBack::encodeList(list)), list);
    const QJsonObject coded = list[0].encode();
    EXPECT_EQ(coded.keys(), QStringList({"profile", "time", "url"}));

    // The first list begins with a good record: one broken record discards them all.
    const char* broken[] = {
        R"([{"profile":"p","url":"u","time":1},{"profile":"p","url":"u"}])",   // one lacks time
        R"([{"profile":"p","url":"u","time":"1"}])",
        R"([{"profile":1,"url":"u","time":1}])",
        R"([7])",
        R"({"profile":"p","url":"u","time":1})",
        "not json",
    };
    for (const char* bytes : broken)
        EXPECT_TRUE(TakenBack::decodeList(bytes).isEmpty()) << bytes;
    EXPECT_THROW(TakenBack::decode(QJsonObject{{"url", "u"}, {"time", 1}}), DecodeError);
    // Members beyond the three are ignored.
    EXPECT_EQ(TakenBack::decodeList(R"([{"profile":"p","url":"u","time":1,"extra":true}])").size(), 1);
}
