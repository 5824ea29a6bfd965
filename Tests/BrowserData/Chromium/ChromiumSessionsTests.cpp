/*
 * Feeds SNSS bytes built in memory by SnssWriter to snssPages() and compares the pages that come
 * out, so each case controls exactly which records, sizes and fields the reader sees. Pickle, the
 * cursor that reads lengths and texts, is also driven directly with hand-made words. The last two
 * tests write such bytes as files into a temporary profile and let chromiumTabs() find them. One
 * page per file is enough there, because its address tells which file was read and in which order.
 */
#include "BrowserData/Chromium/ChromiumSessions.h"
#include "Support/Damage.h"
#include "Support/SnssWriter.h"
#include "Support/TestHome.h"

#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

namespace {

QStringList urls(const QList<TabPage>& pages) {
    QStringList list;
    for (const TabPage& page : pages)
        list << page.url;
    return list;
}

// Sets the address alone. The other fields keep their defaults, which must already pass for a page
// with a time, or the tests that expect these addresses back would get nothing.
NavigationFields page(const char* url) {
    NavigationFields fields;
    fields.url = QString::fromUtf8(url);
    return fields;
}

// Little-endian 32-bit words, the way pickled lengths and numbers are stored.
QByteArray words(std::initializer_list<quint32> values) {
    QByteArray bytes;
    for (quint32 value : values) {
        // The buffer has no terminating zero and may hold zero bytes, so the append below passes
        // the length 4 instead of treating it as a C string.
        char raw[4];
        qToLittleEndian(value, raw);
        bytes.append(raw, 4);
    }
    return bytes;
}

}

// A record is a 16-bit little-endian size followed by that many bytes. A size of zero or one that
// runs past the end stops the reading, and pages found before it are kept. A record that is
// complete but too short is stepped over: 03 00 announces three bytes, a command and two more, and
// the entry after it is still read.
TEST(SnssPages, FramingDecidesWhereReadingStops) {
    const auto a = page("https://a.example/");
    const auto b = page("https://b.example/");
    // Starts from a file that would give one page, so the changed fourth byte of the magic is the
    // one reason for the empty result.
    QByteArray otherMagic = SnssWriter().navigation(a).bytes();
    otherMagic[3] = 'X';
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList urls;
    } cases[] = {
        {"two records", SnssWriter().navigation(a).navigation(b).bytes(), {"https://a.example/", "https://b.example/"}},
        {"only the header", SnssWriter().bytes(), {}},
        {"no SNSS magic", otherMagic, {}},
        {"an empty second record",
         SnssWriter().navigation(a).raw(QByteArray(2, '\0')).navigation(b).bytes(),
         {"https://a.example/"}},
        // Every field of the second entry is present; only its record's size says it was cut.
        {"a last record cut short",
         SnssWriter().navigation(a).navigation(b).bytes().chopped(1),
         {"https://a.example/"}},
        {"a record too short to hold a pickle",
         SnssWriter().raw(QByteArray("\x03\x00\x06\x00\x00", 5)).navigation(b).bytes(),
         {"https://b.example/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urls(snssPages(c.bytes)), c.urls) << c.name;
}

TEST(SnssPages, OnlyWebPagesWithATimeArePages) {
    auto at = [](const char* url, qint64 timestamp) {
        NavigationFields fields = page(url);
        fields.timestamp = timestamp;
        return fields;
    };
    // Microseconds since 1601. The cases share this valid time, so those that differ in the
    // address are decided by the address; the last two keep a good address and spoil the time.
    const qint64 time = 13'300'000'000'000'000;
    const struct {
        const char* name;
        NavigationFields fields;
        bool isPage;
    } cases[] = {
        {"https", at("https://a.example/x", time), true},
        {"http", at("http://a.example/x", time), true},
        {"upper-case scheme", at("HTTP://a.example/x", time), false},
        {"browser page", at("chrome://newtab/", time), false},
        {"empty host", at("http:///x", time), false},
        {"no authority", at("http:/x", time), false},
        {"not a URL", at("https://a example/", time), false},
        {"no time", at("https://a.example/x", 0), false},
        {"time before 1601", at("https://a.example/x", -1), false},
    };
    for (const auto& c : cases) {
        const auto pages = snssPages(SnssWriter().navigation(c.fields).bytes());
        EXPECT_EQ(pages.size(), c.isPage ? 1 : 0) << c.name;
    }
}

TEST(SnssPages, RecordsOfOtherCommandsArePassedOver) {
    // A bare pair of ids, and a pickle of a tab id and a text: neither reads as a navigation entry.
    const QByteArray ids = SnssWriter::record(0, words({7, 1}));
    // The inner 20 is the pickle's payload size: 4 bytes of tab id, 4 of text length, 9 of text
    // and 3 of padding. The record is well formed, so it has to be passed over for what it is and
    // not for being damaged.
    const QByteArray text = SnssWriter::record(20, words({20, 8, 9}) + "Agent/1.0" + QByteArray(3, '\0'));
    const QByteArray bytes = SnssWriter()
                                 .navigation(page("https://a.example/"))
                                 .raw(ids)
                                 .raw(text)
                                 .navigation(page("https://b.example/"))
                                 .bytes();
    EXPECT_EQ(urls(snssPages(bytes)), QStringList({"https://a.example/", "https://b.example/"}));
}

// The kind depends on the low byte. 0x01000001 and 0x80000007 reduce to 1 and 7, while comparing
// the whole number would match neither.
TEST(SnssPages, KindComesFromTheCoreOfTheTransition) {
    const struct {
        quint32 transition;
        VisitKind kind;
    } cases[] = {
        {0, VisitKind::link},  {0x01000001, VisitKind::typed},   // typed, with a qualifier flag
        {7, VisitKind::form},  {6, VisitKind::outside},
        {8, VisitKind::other}, {0x80000007, VisitKind::form},   // a flag in the sign bit
    };
    for (const auto& c : cases) {
        NavigationFields fields;
        // The field is signed, so 0x80000007 becomes negative here and the qualifier must be
        // masked off correctly from a negative number too.
        fields.transition = qint32(c.transition);
        const auto pages = snssPages(SnssWriter().navigation(fields).bytes());
        // An assertion, not an expectation, because pages[0] below must not be reached with an
        // empty list.
        ASSERT_EQ(pages.size(), 1) << std::hex << c.transition;
        EXPECT_EQ(pages[0].kind, c.kind) << std::hex << c.transition;
    }
}

TEST(SnssPages, ReadsTimeTitleAndAddress) {
    NavigationFields fields;
    fields.url = "https://a.example/p?q=1";
    // The text has 12 characters but 13 UTF-16 units, so a length counted in characters would lose
    // the last letter.
    fields.title = QString::fromUtf8("Café \xF0\x9D\x84\x9E notes");   // U+1D11E: a surrogate pair
    fields.timestamp = 13'000'000'000'000'000;
    const auto pages = snssPages(SnssWriter().navigation(fields).bytes());
    ASSERT_EQ(pages.size(), 1);
    // 13,000,000,000 seconds since 1601 less the 11,644,473,600 between 1601 and 1970 leaves this
    // Unix time in seconds.
    EXPECT_EQ(pages[0].time, 1'355'526'400.0);
    EXPECT_EQ(pages[0].url, fields.url);
    EXPECT_EQ(pages[0].title, fields.title);
    EXPECT_TRUE(pages[0].exact);
}

// A text is a 32-bit length, the text, then padding to a multiple of four. Rounding 0x7FFFFFFF up,
// or doubling 0x40000000 for UTF-16, overflows 32 bits, so a length must be compared with what
// remains before any arithmetic. A failed read gives no value and leaves the cursor at 0, before
// the length. Invalid text is no failure: the bad part becomes a replacement character.
TEST(SnssPickle, LengthsAreCheckedBeforeTheyAreRoundedOrDoubled) {
    const QString replacement(QChar::ReplacementCharacter);
    const struct {
        const char* name;
        QByteArray bytes;
        // The limit handed to Pickle, which can lie before the end of the bytes. With a limit of
        // 6, "abcd" needs 8 and must be refused although all its bytes exist.
        qint64 end;
        bool utf16;
        std::optional<QString> text;
        qint64 position;   // where the cursor stands after the read
    } cases[] = {
        {"padding missing at the end", words({5}) + "hello", 9, false, "hello", 9},
        {"padding skipped", words({5}) + "hello" + QByteArray(3, '\0'), 12, false, "hello", 12},
        {"shorter than its length", words({5}) + "hell", 8, false, std::nullopt, 0},
        {"past the end, within the bytes", words({4}) + "abcd", 6, false, std::nullopt, 0},
        {"negative length", words({0xFFFFFFFF}) + "abcd", 8, false, std::nullopt, 0},
        {"largest length", words({0x7FFFFFFF}) + "abcd", 8, false, std::nullopt, 0},
        {"invalid UTF-8",
         words({3})
             + "a\xFF"
               "b",
         7, false, "a" + replacement + "b", 7},
        {"doubled length wraps to 2^31", words({0x40000000, 0}), 8, true, std::nullopt, 0},
        {"doubled length wraps to -2", words({0x7FFFFFFF, 0}), 8, true, std::nullopt, 0},
        {"negative UTF-16 length", words({0x80000000, 0}), 8, true, std::nullopt, 0},
        {"unpaired surrogate", words({2}) + QByteArray("\x00\xD8\x41\x00", 4), 8, true, replacement + "A", 8},
    };
    for (const auto& c : cases) {
        Pickle pickle(c.bytes, 0, c.end);
        // Must run before the position is checked, since the read is what moves the cursor.
        EXPECT_EQ(c.utf16 ? pickle.string16() : pickle.string(), c.text) << c.name;
        EXPECT_EQ(pickle.position(), c.position) << c.name;
    }

    Pickle pickle(words({1}) + "abc", 0, 7);
    // From position 0 the sum with this length still fits in 64 bits, but rounding it up to a
    // multiple of four would not. The refusal must also leave the cursor at 0, as the next line
    // reads the number stored there.
    EXPECT_FALSE(pickle.bytes(std::numeric_limits<qint64>::max()));
    ASSERT_TRUE(pickle.int32());
    EXPECT_EQ(pickle.int32(), std::nullopt);   // three bytes left
    EXPECT_EQ(pickle.position(), 4);
}

TEST(SnssPages, DamagedFilesAreNeverReadOutOfBounds) {
    NavigationFields titled;
    titled.title = "A title";
    const QByteArray fixture = SnssWriter()
                                   .navigation(titled)
                                   .raw(SnssWriter::record(0, words({7, 1})))
                                   .navigation(page("http://b.example/"))
                                   .navigation(page("https://c.example/"))
                                   .bytes();
    QList<QByteArray> copies = damagedCopies(fixture);
    // A huge value in every 4-byte window covers each length field, wherever it lies.
    for (quint32 huge : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u}) {
        // Steps by one byte, not four, because records have odd sizes and a length field need not
        // be aligned. A fixture of n bytes gives n - 3 copies for each value.
        for (qsizetype at = 0; at + 4 <= fixture.size(); ++at) {
            QByteArray copy = fixture;
            // The non-const data() detaches the copy from the fixture it shares its bytes with, so
            // every copy carries a single change.
            qToLittleEndian(huge, copy.data() + at);
            copies.append(copy);
        }
    }
    for (const QByteArray& copy : copies) {
        // A fresh allocation of exactly the copy's size, so that a read past it reaches ASan.
        const QByteArray tight(copy.constData(), copy.size());
        // How many pages survive is left open. Whatever is returned must still have a web address.
        for (const TabPage& read : snssPages(tight))
            EXPECT_TRUE(read.url.startsWith("http")) << read.url.toStdString();
    }
}

TEST(ChromiumSessions, ReadsSessionAndTabFilesWhereTheyLie) {
    TestHome home;
    const QString profile = home.makeFolder("Profile 1");
    auto file = [&](const char* name, const char* url) {
        home.write(QStringLiteral("Profile 1/") + name, SnssWriter().navigation(page(url)).bytes());
    };
    // The first two names are the ones read from this folder. Another prefix, a name without a
    // number, and a folder that merely starts like a session file add no page.
    file("Sessions/Session_13300000000000001", "https://session.example/");
    file("Sessions/Tabs_13300000000000002", "https://closed.example/");
    file("Sessions/Apps_13300000000000003", "https://app.example/");
    file("Sessions/Session", "https://unnumbered.example/");
    file("Sessions/Tabs", "https://unnumbered-closed.example/");
    home.makeFolder("Profile 1/Sessions/Session_folder");
    file("Current Session", "https://current.example/");
    file("Current Tabs", "https://current-closed.example/");

    const QStringList read = urls(chromiumTabs(profile));
    // Guards the begin() + 2 below, which would run past a shorter list.
    ASSERT_EQ(read.size(), 4) << read.join(' ').toStdString();
    // The folder's listing order is the file system's own.
    EXPECT_EQ(QSet<QString>(read.begin(), read.begin() + 2),
              QSet<QString>({"https://session.example/", "https://closed.example/"}));
    // Unlike the two before them, these have a fixed place: after the Sessions folder, the session
    // before the tabs.
    EXPECT_EQ(read.mid(2), QStringList({"https://current.example/", "https://current-closed.example/"}));
}

TEST(ChromiumSessions, WithoutASessionsFolderReadsTheCurrentFiles) {
    TestHome home;
    const QString profile = home.makeFolder("Default");
    // Asked before any file is written: a profile without session files gives an empty list.
    EXPECT_TRUE(chromiumTabs(profile).isEmpty());
    auto file = [&](const char* name, const char* url) {
        home.write(QStringLiteral("Default/") + name, SnssWriter().navigation(page(url)).bytes());
    };
    file("Current Session", "https://current.example/");
    file("Current Tabs", "https://closed.example/");
    EXPECT_EQ(urls(chromiumTabs(profile)), QStringList({"https://current.example/", "https://closed.example/"}));
}
