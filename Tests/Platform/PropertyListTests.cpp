#include "Platform/Bundle.h"
#include "Platform/PropertyList.h"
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
