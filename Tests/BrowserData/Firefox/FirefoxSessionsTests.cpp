/*
 * Checks how Firefox's compressed session files are unpacked and how the JSON inside becomes a
 * list of pages. Small builders nest entries into tabs, tabs into windows and windows into a
 * session; tabsOf writes the result as a recovery file in a new home and reads it back through
 * firefoxTabs. Other tests supply their own bytes or files, to try wrong headers, the choice
 * between two session files, size limits and damage. Where memory use can be measured, it is
 * checked as well as the result.
 */
#include "BrowserData/Firefox/FirefoxSessions.h"
#include "Support/Damage.h"
#include "Support/PeakMemory.h"
#include "Support/SessionStoreWriter.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace {

// The largest single allocation made while run runs; nothing where there is no allocator hook to
// ask (builds without AddressSanitizer).
std::optional<std::size_t> largestAllocation(const std::function<void()>& run) {
#if defined(__SANITIZE_ADDRESS__)
    // Static because the hooks are plain function pointers and can capture nothing; atomic because
    // an allocation can come from a different thread.
    static std::atomic<bool> watching{false};
    static std::atomic<std::size_t> largest{0};
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(
            [](const volatile void*, std::size_t size) {
                std::size_t seen = largest.load();
                // A failed exchange loads the current maximum into seen, and the comparison runs
                // again. If another thread has stored 200 meanwhile, an allocation of 100 stops
                // there and does not lower it. Nothing is recorded unless watching is set.
                while (watching && size > seen && !largest.compare_exchange_weak(seen, size)) {
                }
            },
            [](const volatile void*) {})
        != 0;
    if (!installed)
        return std::nullopt;
    // The maximum is cleared before watching starts, so an earlier call leaves nothing behind, and
    // watching stops before the result is read.
    largest = 0;
    watching = true;
    run();
    watching = false;
    return largest.load();
#else
    run();
    return std::nullopt;
#endif
}

// The header is 12 bytes: eight of magic, then the unpacked size as a little-endian 32-bit number
// at offset 8. The file must be at least that long. It is taken by value, so the caller's copy
// stays unchanged.
QByteArray withSizeField(QByteArray file, quint32 size) {
    qToLittleEndian(size, file.data() + 8);
    return file;
}

QStringList urls(const QList<TabPage>& pages) {
    QStringList list;
    for (const TabPage& page : pages)
        list << page.url;
    return list;
}

// An object with the given fields; an undefined value leaves its field out.
QJsonObject fields(std::initializer_list<std::pair<const char*, QJsonValue>> pairs) {
    QJsonObject object;
    for (const auto& [key, value] : pairs) {
        if (!value.isUndefined())
            object.insert(QLatin1String(key), value);
    }
    return object;
}

// Converts to an undefined QJsonValue, which fields leaves out. That differs from a null, which
// would still write the key.
constexpr auto missing = QJsonValue::Undefined;

QJsonArray entries(const QStringList& urls) {
    QJsonArray list;
    for (const QString& url : urls)
        list.append(QJsonObject{{"url", url}});
    return list;
}

QJsonObject tab(const QJsonValue& lastAccessed, const QStringList& urls, const QJsonValue& container = missing) {
    return fields({{"lastAccessed", lastAccessed}, {"entries", entries(urls)}, {"userContextId", container}});
}

QJsonObject closedTab(const QJsonObject& state, const QJsonValue& closedAt) {
    return fields({{"state", state}, {"closedAt", closedAt}});
}

QJsonObject window(const QJsonArray& tabs, const QJsonArray& closedTabs = {}) {
    return QJsonObject{{"tabs", tabs}, {"_closedTabs", closedTabs}};
}

QJsonObject session(const QJsonArray& windows, const QJsonArray& closedWindows = {}) {
    return QJsonObject{{"windows", windows}, {"_closedWindows", closedWindows}};
}

// Uses a new home each time, so the recovery file is the only session file there. Without a
// container number it asks for the tabs outside containers.
QList<TabPage> tabsOf(const QJsonObject& session, std::optional<qint64> container = std::nullopt) {
    TestHome home;
    writeSessionStore(home.path(), SessionFile::recovery, session, QDateTime::currentDateTimeUtc());
    return firefoxTabs(home.path(), container);
}

}

// The run of zeros guards against too strict a size check: an LZ4 length byte stands for at most
// 255 bytes, so 4 MiB can shrink to about 16 KB, and the header then rightly names a size far
// above the block's.
TEST(MozLz4, RoundTrips) {
    // A long run of one byte compresses close to LZ4's largest ratio.
    for (const QByteArray& text :
         {QByteArray("{}"), QByteArray(4 * 1024 * 1024, '\0'), QByteArray("{\"windows\":[]} ").repeated(1000)})
        EXPECT_EQ(mozLZ4(mozLz4File(text)), text) << text.size();
}

TEST(MozLz4, RefusesAHeaderThatDoesNotFitTheBlock) {
    const QByteArray file = mozLz4File("{\"windows\":[{\"tabs\":[]}]}");
    const quint32 size = qFromLittleEndian<quint32>(file.constData() + 8);
    QByteArray otherMagic = file;
    otherMagic[3] = 'l';
    // The cases reach different checks. 2^29 and one less try both sides of that bound, 300 times
    // the file is more than LZ4's 255 to 1 can give, and a size off by one shows only against the
    // decoded block.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"size 2^29", withSizeField(file, 1u << 29)},
        {"largest size below 2^29", withSizeField(file, (1u << 29) - 1)},
        {"more than the block could decode to", withSizeField(file, 300 * quint32(file.size()))},
        {"one byte more than the block holds", withSizeField(file, size + 1)},
        {"one byte less than the block holds", withSizeField(file, size - 1)},
        {"size 0", withSizeField(file, 0)},
        {"other magic", otherMagic},
        {"header only", file.left(12)},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        std::optional<QByteArray> result;
        const auto largest = largestAllocation([&] { result = mozLZ4(c.bytes); });
        EXPECT_EQ(result, std::nullopt) << c.name;
        // A damaged size field must not cost the memory it names.
        if (largest) {
            // The text is 25 bytes long, so 1 MiB leaves ample room, while a buffer of 2^29 - 1
            // bytes would be over 500 times too large.
            EXPECT_LT(*largest, 1024u * 1024u) << c.name;
        }
    }
}

TEST(FirefoxSessions, EveryEntryOfATabIsAPageAtTheTabsTime) {
    QJsonObject one = tab(1'700'000'000'123.0, {});
    one["entries"] = QJsonArray{QJsonObject{{"url", "https://a.example/"}, {"title", "A"}},
                                QJsonObject{{"url", "https://b.example/x"}},
                                QJsonObject{{"url", "http://c.example/"}, {"title", 5}}};
    const double time = 1'700'000'000.123;
    // All three share the time of their tab, as the entries have none of their own. A title that
    // is missing or not text becomes empty.
    const QList<TabPage> expected = {
        {time, "https://a.example/", "A", VisitKind::other, false},
        {time, "https://b.example/x", "", VisitKind::other, false},
        {time, "http://c.example/", "", VisitKind::other, false},
    };
    EXPECT_EQ(tabsOf(session({window({one})})), expected);
}

TEST(FirefoxSessions, TimeIsTheLastUseElseTheClosingTime) {
    const QStringList page = {"https://a.example/"};
    const struct {
        const char* name;
        QJsonObject window;
        // No value means that no page is expected. The last use is taken if it is a number, else
        // the closing time, and the tab is dropped when what was taken is not above 0. So the text
        // "5000" falls back to 7000 ms, 7 s, while a last use of 0 is taken and then drops the
        // tab.
        std::optional<double> time;
    } cases[] = {
        {"open tab", window({tab(5000, page)}), 5},
        {"closed tab without last use", window({}, {closedTab(tab(missing, page), 7000)}), 7},
        {"closed tab with last use", window({}, {closedTab(tab(5000, page), 7000)}), 5},
        {"last use not a number", window({}, {closedTab(tab("5000", page), 7000)}), 7},
        {"open tab without last use", window({tab(missing, page)}), std::nullopt},
        {"closing time not a number", window({}, {closedTab(tab(missing, page), "7000")}), std::nullopt},
        {"last use 0 is not replaced", window({}, {closedTab(tab(0, page), 7000)}), std::nullopt},
        {"negative last use", window({tab(-5000, page)}), std::nullopt},
        {"closed entry without a saved state",
         window({}, {fields({{"lastAccessed", 5000}, {"entries", entries(page)}, {"closedAt", 7000}})}), std::nullopt},
    };
    for (const auto& c : cases) {
        const QList<TabPage> pages = tabsOf(session({c.window}));
        if (!c.time) {
            EXPECT_TRUE(pages.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(pages.size(), 1) << c.name;
        EXPECT_EQ(pages[0].time, *c.time) << c.name;
    }
}

// Only a whole number puts a tab in a container: 2.5 is not rounded to 2, and an id that is
// missing, fractional or text leaves the tab outside containers, where asking with no container
// and with 0 give the same.
TEST(FirefoxSessions, EachTabBelongsToOneContainer) {
    const struct {
        const char* name;
        QJsonValue id;
        bool plain;
        bool zero;
        bool two;
    } cases[] = {
        {"no id", missing, true, true, false},  {"id 0", 0, true, true, false},
        {"id 2", 2, false, false, true},        {"fractional id", 2.5, true, true, false},
        {"id as text", "2", true, true, false},
    };
    for (const auto& c : cases) {
        const QJsonObject tabs = session({window({tab(5000, {"https://a.example/"}, c.id)})});
        EXPECT_EQ(tabsOf(tabs).size(), c.plain ? 1 : 0) << c.name;
        EXPECT_EQ(tabsOf(tabs, 0).size(), c.zero ? 1 : 0) << c.name;
        EXPECT_EQ(tabsOf(tabs, 2).size(), c.two ? 1 : 0) << c.name;
    }
}

TEST(FirefoxSessions, ReadsOpenAndClosedWindowsAndSkipsListsWithOtherThanObjects) {
    auto page = [](const char* url) { return tab(5000, {url}); };
    const QJsonObject first = window({page("https://a.example/")}, {closedTab(page("https://b.example/"), 9000)});
    const QJsonObject second = window({page("https://c.example/")});
    const QJsonObject closed = window({page("https://d.example/")}, {closedTab(page("https://e.example/"), 9000)});
    // A list with one element that is not an object is dropped whole, but only that list: these
    // tabs are lost while the window's closed tabs still give b.example.
    QJsonObject oddTabs = first;
    oddTabs["tabs"] = QJsonArray{page("https://a.example/"), 1};
    QJsonObject oddEntries = page("https://c.example/");
    oddEntries["entries"] = QJsonArray{QJsonObject{{"url", "https://c.example/"}}, "https://f.example/"};

    const struct {
        const char* name;
        QJsonObject session;
        QStringList urls;
    } cases[] = {
        {"in order",
         session({first, second}, {closed}),
         {"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/",
          "https://e.example/"}},
        {"only closed windows", session({}, {closed}), {"https://d.example/", "https://e.example/"}},
        {"a window that is not an object", session({first, 1}, {closed}), {"https://d.example/", "https://e.example/"}},
        {"windows not a list",
         QJsonObject{{"windows", first}, {"_closedWindows", QJsonArray{closed}}},
         {"https://d.example/", "https://e.example/"}},
        {"a tab that is not an object", session({oddTabs}), {"https://b.example/"}},
        {"an entry that is not an object",
         session({window({oddEntries, page("https://a.example/")})}),
         {"https://a.example/"}},
    };
    // The order is part of the check: open windows before closed ones, and in each window the open
    // tabs before the closed.
    for (const auto& c : cases)
        EXPECT_EQ(urls(tabsOf(c.session)), c.urls) << c.name;
}

TEST(FirefoxSessions, OnlyWebAddressesWithAHostArePages) {
    // The scheme is compared as written, so HTTP in capitals is no page; neither is an address
    // with an empty host or a space in the host, or a url that is not text.
    const struct {
        QJsonValue url;
        bool isPage;
    } cases[] = {
        {"https://a.example/", true},
        {"http://a.example/x?y", true},
        {"HTTP://a.example/", false},
        {"about:newtab", false},
        {"moz-extension://0f1e/page.html", false},
        {"http:///x", false},
        {"https://a example/", false},
        {QJsonValue(7), false},
    };
    for (const auto& c : cases) {
        QJsonObject one = tab(5000, {});
        one["entries"] = QJsonArray{QJsonObject{{"url", c.url}}};
        EXPECT_EQ(tabsOf(session({window({one})})).size(), c.isPage ? 1 : 0)
            << QJsonDocument(QJsonArray{c.url}).toJson().toStdString();
    }
}

// The newer file by modification time is read, and recovery wins a tie. The case of 500 ms would
// look like a tie if times were compared in whole seconds. The older file is not used as a
// substitute when the newer one is damaged, so that case gives no pages.
TEST(FirefoxSessions, OnlyTheLaterWrittenSessionFileIsRead) {
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const struct {
        const char* name;
        std::optional<qint64> recoveryAt;   // milliseconds after base; nullopt: no file
        std::optional<qint64> sessionstoreAt;
        bool recoveryDamaged;
        QStringList urls;
    } cases[] = {
        {"recovery newer", 1000, 0, false, {"https://recovery.example/"}},
        {"sessionstore newer", 0, 1000, false, {"https://sessionstore.example/"}},
        {"newer by half a second", 0, 500, false, {"https://sessionstore.example/"}},
        {"same time", 0, 0, false, {"https://recovery.example/"}},
        {"only sessionstore", std::nullopt, 0, false, {"https://sessionstore.example/"}},
        {"only recovery", 0, std::nullopt, false, {"https://recovery.example/"}},
        {"neither", std::nullopt, std::nullopt, false, {}},
        {"newer one damaged", 1000, 0, true, {}},
    };
    for (const auto& c : cases) {
        TestHome home;
        const auto sessionOf = [](const char* url) { return session({window({tab(5000, {url})})}); };
        if (c.recoveryAt) {
            const QString path =
                writeSessionStore(home.path(), SessionFile::recovery, sessionOf("https://recovery.example/"),
                                  base.addMSecs(*c.recoveryAt));
            if (c.recoveryDamaged) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("mozLz40");
                // Written out before the time is set; bytes still buffered would go out on closing
                // and move the modification time to now.
                file.flush();
                ASSERT_TRUE(file.setFileTime(base.addMSecs(*c.recoveryAt), QFileDevice::FileModificationTime));
            }
        }
        if (c.sessionstoreAt)
            writeSessionStore(home.path(), SessionFile::sessionstore, sessionOf("https://sessionstore.example/"),
                              base.addMSecs(*c.sessionstoreAt));
        EXPECT_EQ(urls(firefoxTabs(home.path(), std::nullopt)), c.urls) << c.name;
    }
}

// Each is refused for a different reason: no magic at the start, JSON that breaks off, and JSON
// whose top level is a list and not an object.
TEST(FirefoxSessions, FilesThatAreNoSessionGiveNothing) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"uncompressed JSON", QJsonDocument(session({window({tab(5000, {"https://a.example/"})})})).toJson()},
        {"not JSON", mozLz4File("{\"windows\": [")},
        {"a list at the top", mozLz4File("[{\"windows\": []}]")},
    };
    for (const auto& c : cases) {
        TestHome home;
        home.write("sessionstore-backups/recovery.jsonlz4", c.bytes);
        EXPECT_TRUE(firefoxTabs(home.path(), std::nullopt).isEmpty()) << c.name;
    }
}

TEST(FirefoxSessions, AHugeSessionIsRefusedAndTheTabsKeptAreBounded) {
    const QByteArray open = R"({"windows":[{"tabs":[)";
    const QByteArray close = "]}]}";
    const QByteArray aTab = R"({"lastAccessed":5000,"entries":[{"url":"https://a.example/"}]})";
    const QByteArray anEntry = R"({"url":"https://a.example/"})";
    const auto tabs = [&](int count) {
        QByteArray list = aTab;
        for (int i = 1; i < count; ++i)
            list += ',' + aTab;
        return open + list + close;
    };
    QByteArray entries = anEntry;
    for (int i = 1; i < 300000; ++i)
        entries += ',' + anEntry;
    const struct {
        const char* name;
        QByteArray json;
        // 0 means the file is refused as a whole. The other two are read and cut off at a limit:
        // with one entry per tab the bound on tabs applies, and a single tab with many entries
        // meets the bound on pages instead.
        qsizetype pages;
    } cases[] = {
        {"a small file that unpacks to 100 MB",
         open + R"({"lastAccessed":5000,"entries":[{"url":"https://a.example/","title":")" + QByteArray(100 << 20, 'x')
             + R"("}]})" + close,
         0},
        {"30,000 tabs", tabs(30000), maxSessionTabs},
        {"one tab of 300,000 entries", open + R"({"lastAccessed":5000,"entries":[)" + entries + "]}" + close,
         maxSessionPages},
    };
    for (const auto& c : cases) {
        TestHome home;
        const QByteArray file = mozLz4File(c.json);
        home.write("sessionstore-backups/recovery.jsonlz4", file);
        QList<TabPage> pages;
        const auto peak = peakMemory([&] { pages = firefoxTabs(home.path(), std::nullopt); });
        EXPECT_EQ(pages.size(), c.pages) << c.name;
        if (peak && c.pages == 0) {
            // 16 MiB is far below the 100 MiB of text, so the file has to be refused before it is
            // unpacked whole.
            EXPECT_LT(*peak, 16u << 20) << c.name;
        }
    }
}

TEST(FirefoxSessions, DamagedFilesNeverCrash) {
    // In container 2, because the loop below asks for that one; the other tabs are walked and left
    // out.
    QJsonObject titled = tab(1'700'000'000'000.0, {}, 2);
    titled["entries"] = QJsonArray{QJsonObject{{"url", "https://a.example/"}, {"title", "A title"}},
                                   QJsonObject{{"url", "about:blank"}}};
    const QByteArray json =
        QJsonDocument(session({window({titled, tab(1'700'000'100'000.0, {"http://b.example/"})},
                                      {closedTab(tab(missing, {"https://c.example/"}), 1'700'000'200'000.0)})},
                              {window({tab(1'700'000'300'000.0, {"https://d.example/"})})}))
            .toJson(QJsonDocument::Compact);
    const QByteArray fixture = mozLz4File(json);

    // Damage to the compressed bytes mostly stops decoding; damage to the text inside reaches the
    // JSON reader and the walk over windows and tabs.
    QList<QByteArray> files = damagedCopies(fixture);
    for (const QByteArray& text : damagedCopies(json))
        files.append(mozLz4File(text));
    TestHome home;
    for (const QByteArray& file : files) {
        // A fresh allocation of exactly the file's size, so that a read past it reaches ASan.
        const QByteArray tight(file.constData(), file.size());
        mozLZ4(tight);
        home.write("sessionstore-backups/recovery.jsonlz4", tight);
        // Damage can change the address or the container, so the list may be empty; what does come
        // out must still be a web address.
        for (const TabPage& page : firefoxTabs(home.path(), 2))
            EXPECT_TRUE(page.url.startsWith("http")) << page.url.toStdString();
    }
}
