#include "Platform/Bundle.h"
#include "Platform/PropertyList.h"
#include "Support/CraftedLists.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// A binary list of one object: the header, the object's bytes, a one-entry offset table and
// the trailer.
QByteArray binaryList(const QByteArray& object) {
    QByteArray bytes = "bplist00" + object;
    const char tableAt = char(bytes.size());
    bytes += char(8);
    bytes += QByteArray(6, '\0') + '\x01' + '\x01';
    bytes += QByteArray(7, '\0') + '\x01' + QByteArray(8, '\0') + QByteArray(7, '\0') + tableAt;
    return bytes;
}

QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), QTimeZone::utc());
}

}

TEST(PropertyList, AZeroInAUtf16StringOrKeyMakesTheListUnreadable) {
    // libplist would abort the whole process on these.
    const QByteArray reproducer = QByteArray::fromHex(
        "62706c6973743030620061000008000000000000010100000000000000010000000000000000000000000000000d");
    EXPECT_FALSE(PropertyList::parse(reproducer));
    EXPECT_FALSE(PropertyList::parse(binaryList(QByteArray("\x62\x00\x61\x00\x00", 5))));
    // The same with the length written as a following integer.
    EXPECT_FALSE(PropertyList::parse(binaryList(QByteArray("\x6f\x10\x02\x00\x00\x00\x61", 7))));
    // A dictionary whose one key is UTF-16 "a" U+0000, with an empty string for value.
    const QByteArray dictionary("bplist00"
                                "\xd1\x01\x02"           // {key: object 1, value: object 2}
                                "\x62\x00\x61\x00\x00"   // "a\0" in UTF-16
                                "\x50"                   // ""
                                "\x08\x0b\x10"           // offsets
                                "\x00\x00\x00\x00\x00\x00\x01\x01"
                                "\x00\x00\x00\x00\x00\x00\x00\x03"
                                "\x00\x00\x00\x00\x00\x00\x00\x00"
                                "\x00\x00\x00\x00\x00\x00\x00\x11",
                                52);
    EXPECT_FALSE(PropertyList::parse(dictionary));

    // Tables that point outside the list are refused, not read.
    QByteArray outside = binaryList(QByteArray("\x62\x00\x61\x00\x62", 5));
    outside[outside.size() - 1] = char(0x7f);
    EXPECT_FALSE(PropertyList::parse(outside));
    QByteArray longer = binaryList(QByteArray("\x6f\x13\x7f\xff\xff\xff\xff\xff\xff\xff\x00\x61", 12));
    EXPECT_FALSE(PropertyList::parse(longer));

    // UTF-16 text without a zero, and an ASCII string holding one, read as before.
    EXPECT_EQ(PropertyList::parse(binaryList(QByteArray("\x62\x00\x61\x00\xfc", 5)))->toString(), "aü");
    const auto map =
        PropertyList::parse(*PropertyList::serialize(QVariantMap{{"Zürich", "Genève"}}, PropertyList::Format::binary));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->toMap().value("Zürich").toString(), "Genève");

    // Through a file, an application's Info.plist among them.
    TestHome home;
    home.write("Bad.app/Contents/Info.plist", reproducer);
    EXPECT_FALSE(Bundle::infoDictionary(home.path() + "/Bad.app"));
    EXPECT_FALSE(PropertyList::read(home.path() + "/Bad.app/Contents/Info.plist"));
}

TEST(PropertyList, DatesKeepTheirFullRange) {
    const struct {
        QDateTime date;
        bool subsecond;   // binary lists keep fractions of a second, XML ones whole seconds
    } cases[] = {
        {utc(1900, 1, 1), false},
        {utc(1850, 7, 4, 12, 30, 15), false},
        {utc(2200, 6, 1, 8, 0, 1), false},
        {utc(9999, 12, 31, 23, 59, 59), false},
        {utc(1970, 1, 1), false},
        {utc(2001, 1, 1, 0, 0, 0, 500), true},
        {utc(2000, 12, 31, 23, 59, 59, 500), true},
        {utc(2060, 1, 1, 0, 0, 0, 250), true},
    };
    for (const auto& c : cases) {
        for (auto format : {PropertyList::Format::xml, PropertyList::Format::binary}) {
            const auto bytes = PropertyList::serialize(QVariantMap{{"at", c.date}}, format);
            ASSERT_TRUE(bytes) << c.date.toString(Qt::ISODateWithMs).toStdString();
            const auto parsed = PropertyList::parse(*bytes);
            ASSERT_TRUE(parsed);
            const QDateTime read = parsed->toMap().value("at").toDateTime();
            const std::string what = c.date.toString(Qt::ISODateWithMs).toStdString()
                + (format == PropertyList::Format::xml ? " as XML" : " as binary");
            if (c.subsecond && format == PropertyList::Format::xml)
                EXPECT_LT(std::abs(read.msecsTo(c.date)), 1000) << what;
            else
                EXPECT_EQ(read, c.date) << what;
        }
    }
}

TEST(PropertyList, ReadsOnlyRegularFilesAndOnlyWhatTheyHold) {
    TestHome home;
    const QString list =
        home.write("small.plist", *PropertyList::serialize(QVariantMap{{"a", 1}}, PropertyList::Format::binary));
    // A cap far beyond the machine's memory costs nothing for a small file.
    const auto read = PropertyList::read(list, qint64(1) << 50);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->toMap().value("a").toLongLong(), 1);
    EXPECT_FALSE(PropertyList::read(list, 8));

    const QString pipe = home.path() + "/Bookmarks.plist";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(PropertyList::read(pipe));
    ASSERT_TRUE(QFile::link("/dev/zero", home.path() + "/zero.plist"));
    EXPECT_FALSE(PropertyList::read(home.path() + "/zero.plist"));
}

TEST(PropertyList, DepthAndSizeAreLimitedBeforeLibplistBuildsAnything) {
    // A list of 10,000 equal texts: libplist's writer shares the one text, yet it expands to no
    // more nodes than it has bytes.
    const QByteArray sharedTexts =
        *PropertyList::serialize(QVariantList(10000, QStringLiteral("same")), PropertyList::Format::binary);
    const struct {
        const char* what;
        QByteArray bytes;
        int maxDepth;
        bool read;
    } cases[] = {
        {"XML, 64 deep", nestedXml(64), 64, true},
        {"XML, 65 deep", nestedXml(65), 64, false},
        {"binary, 64 deep", nestedBinary(64), 64, true},
        {"binary, 65 deep", nestedBinary(65), 64, false},
        {"XML, 512 deep, asked for 512", nestedXml(512), 512, true},
        {"binary, 512 deep, asked for 512", nestedBinary(512), 512, true},
        // No caller may ask for more than the deepest nesting.
        {"XML, 513 deep, asked for 100,000", nestedXml(513), 100000, false},
        {"binary, 513 deep, asked for 100,000", nestedBinary(513), 100000, false},
        // libplist's recursion overflowed the stack on these, and the process died.
        {"XML, 200,000 deep", nestedXml(200000), 100000, false},
        {"binary, 200,000 deep", nestedBinary(200000), 100000, false},
        // 2^40 nodes from some 200 bytes: libplist would build until memory ran out.
        {"binary, every level shared twice, 40 levels", doublingBinary(40), 64, false},
        {"binary, every level shared twice, 4 levels", doublingBinary(4), 64, true},
        {"binary, one text shared 10,000 times", sharedTexts, 64, true},
        // Nodes after a complete top one go inside it in libplist, and count one level down.
        {"XML, 64 deep after an empty top array", "<array/>" + nestedXml(64), 64, false},
        {"XML, 63 deep after an empty top array", "<array/>" + nestedXml(63), 64, true},
    };
    for (const auto& c : cases) {
        const auto parsed = PropertyList::parse(c.bytes, c.maxDepth);
        EXPECT_EQ(parsed.has_value(), c.read) << c.what;
    }
    // What fits is read whole.
    QVariant inner = PropertyList::parse(nestedBinary(64)).value_or(QVariant());
    for (int level = 0; level < 64; ++level) {
        ASSERT_EQ(inner.typeId(), QMetaType::QVariantList) << level;
        inner = inner.toList().value(0);
    }
    EXPECT_EQ(inner, QVariant(true));
}

TEST(PropertyList, XmlIsReadAsLibplistReadsItOrNotAtAll) {
    // Markup that could be read two ways could hide levels from the check that libplist builds.
    const struct {
        const char* what;
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"the usual header and document type", nestedXml(3), true},
        {"a text holding a closing tag in CDATA", "<array><string><![CDATA[</array></array>]]></string></array>", true},
        {"a text holding a closing tag in a comment", "<array><string>a<!-- </array> -->b</string></array>", true},
        {"a lone quote in a text", "<array><string>5\" screen</string><string>x</string></array>", true},
        {"a comment at the top", "<!-- a list --><plist><array/></plist>", true},
        {"a plist element inside", "<array><plist><array/></plist></array>", true},
        {"a quote deciding where a declaration ends", "<?x \"?>\"?><array/>", false},
        {"a double quote deciding where a tag ends", "<plist version=\">\"><array/></plist>", false},
        {"a single quote deciding where a tag ends", "<array a='>'></array>", false},
        {"a document type with declarations", "<!DOCTYPE x [ <!ENTITY a \"]>\"> ]><array/>", false},
        {"a tag libplist does not know", "<array><foo><array/></foo></array>", false},
        {"a closing tag that closes nothing open", "<array></dict></array>", false},
        {"a text cut short by another closing tag", "<array><string>a</key></string></array>", false},
        {"text where a tag must be", "<array>text</array>", false},
        {"CDATA outside a text", "<array><![CDATA[x]]></array>", false},
        {"a tag that never ends", "<array", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PropertyList::parse(c.bytes).has_value(), c.read) << c.what;
}
