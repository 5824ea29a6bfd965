/*
 * Checks how an app bundle is recognized around an executable, how its Info.plist is read, and how
 * property lists are written and parsed. The bundle tests write files at Contents/Info.plist in a
 * temporary home and read them back through Bundle, while the property list tests stay in memory.
 * Both cover the XML and the binary form, and input that has to be refused for its shape, size or
 * depth.
 */
#include "Platform/Bundle.h"
#include "Platform/PropertyList.h"
#include "Support/CraftedLists.h"
#include "Support/TestHome.h"

#include <QDateTime>

#include <gtest/gtest.h>

// The folder must end in ".app" with a name before it, and the executable must lie in
// Contents/MacOS directly below. "/x/.app" fails for want of a name.
TEST(Bundle, AnExecutableBelongsToTheAppFolderAroundContentsMacOS) {
    const struct {
        const char* executable;
        const char* bundle;
    } cases[] = {
        {"/Applications/Brevanto.app/Contents/MacOS/Brevanto", "/Applications/Brevanto.app"},
        {"/x/My Browser.app/Contents/MacOS/run", "/x/My Browser.app"},
        {"/usr/bin/Brevanto", nullptr},
        {"/x/Brevanto.app/Contents/Brevanto", nullptr},
        {"/x/Brevanto/Contents/MacOS/Brevanto", nullptr},
        {"/x/.app/Contents/MacOS/Brevanto", nullptr},
    };
    for (const auto& c : cases) {
        const auto bundle = Bundle::containing(c.executable);
        EXPECT_EQ(bundle.value_or("<none>"), c.bundle ? QString(c.bundle) : "<none>") << c.executable;
    }
}

TEST(Bundle, InfoDictionaryInEitherForm) {
    TestHome home;
    const QVariantMap info{{"CFBundleIdentifier", "com.example.browser"}, {"CFBundleName", "Example"}};
    for (auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
        // The second round overwrites the XML file with the binary form at the same path.
        home.write("A.app/Contents/Info.plist", *PropertyList::serialize(info, format));
        const auto read = Bundle::infoDictionary(home.path() + "/A.app");
        ASSERT_TRUE(read);
        EXPECT_EQ(read->value("CFBundleIdentifier").toString(), "com.example.browser");
    }
    // This list is well formed, but its root is an array and not a dictionary. C.app below is
    // never created.
    home.write("B.app/Contents/Info.plist", "<plist><array><string>x</string></array></plist>");
    EXPECT_FALSE(Bundle::infoDictionary(home.path() + "/B.app"));
    EXPECT_FALSE(Bundle::infoDictionary(home.path() + "/C.app"));
}

TEST(Bundle, AnInfoPlistThatIsTooLargeOrTooDeepIsNoBundles) {
    TestHome home;
    // A real Info.plist with a long text in it, to just under the cap and past it.
    const auto padded = [](qint64 size) {
        // Serialized with an empty padding, this gives the size of everything around it.
        const QByteArray head = *PropertyList::serialize(
            QVariantMap{{"CFBundleIdentifier", "com.example.app"}, {"Padding", QString()}}, PropertyList::Format::xml);
        QByteArray bytes = head;
        // Each 'x' is one byte, so a head of 300 bytes and a size of 1000 take 700 of them. This
        // relies on the serializer writing empty text as an open and a close tag; the check below
        // fails if it does not.
        bytes.replace("<string></string>", "<string>" + QByteArray(size - head.size(), 'x') + "</string>");
        EXPECT_EQ(bytes.size(), size);
        return bytes;
    };
    const struct {
        const char* what;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"at the cap", padded(Bundle::infoDictionaryCap), true},
        {"a byte over it", padded(Bundle::infoDictionaryCap + 1), false},
        {"200,000 levels deep as XML", nestedXml(200000), false},
        {"200,000 levels deep in binary", nestedBinary(200000), false},
    };
    for (const auto& c : cases) {
        home.write("A.app/Contents/Info.plist", c.bytes);
        // A parser that recursed once for each level could run out of stack on the deep cases, so
        // they have to be refused rather than followed down.
        EXPECT_EQ(Bundle::infoDictionary(home.path() + "/A.app").has_value(), c.read) << c.what;
    }
}

TEST(PropertyList, ValuesSurviveBothForms) {
    const QDateTime date = QDateTime::fromSecsSinceEpoch(978307200 + 86400, Qt::UTC);
    // The values are picked to show losses: 2^40 does not fit in 32 bits, and the data starts with
    // a zero byte, so its length is given explicitly.
    const QVariantMap value{
        {"negative", qint64(-5)},
        {"big", qint64(1) << 40},
        {"real", 2.5},
        {"flag", true},
        {"text", QString("Zürich")},
        {"data", QByteArray("\x00\x01", 2)},
        {"date", date},
        {"nested", QVariantList{QVariantMap{{"a", QVariantList{}}}}},
    };
    for (auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
        const auto parsed = PropertyList::parse(*PropertyList::serialize(value, format));
        ASSERT_TRUE(parsed);
        const QVariantMap map = parsed->toMap();
        EXPECT_EQ(map.value("negative").toLongLong(), -5);
        EXPECT_EQ(map.value("big").toLongLong(), qint64(1) << 40);
        EXPECT_EQ(map.value("real").toDouble(), 2.5);
        EXPECT_EQ(map.value("flag").toBool(), true);
        EXPECT_EQ(map.value("text").toString(), "Zürich");
        EXPECT_EQ(map.value("data").toByteArray(), QByteArray("\x00\x01", 2));
        // Dates count from 2001-01-01: one day after it.
        EXPECT_EQ(map.value("date").toDateTime().toSecsSinceEpoch(), 978307200 + 86400);
        EXPECT_EQ(map.value("nested").toList().value(0).toMap().value("a").toList().size(), 0);
    }
}

TEST(PropertyList, MalformedOrTooDeepGivesNothing) {
    EXPECT_FALSE(PropertyList::parse(""));
    // The start is that of a binary list, but no valid content follows.
    EXPECT_FALSE(PropertyList::parse("bplist00garbage"));
    EXPECT_FALSE(PropertyList::parse("<plist><dict><key>a</key>"));
    QVariant deep = QVariantList{};
    // 80 wraps around the innermost list make 81 levels, more than the limit of 64 and fewer than
    // 100.
    for (int i = 0; i < 80; ++i)
        deep = QVariantList{deep};
    const QByteArray bytes = *PropertyList::serialize(deep, PropertyList::Format::binary);
    EXPECT_FALSE(PropertyList::parse(bytes, 64));
    EXPECT_TRUE(PropertyList::parse(bytes, 100));
}
