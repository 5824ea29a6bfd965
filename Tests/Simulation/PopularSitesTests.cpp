/*
 * Checks how popularSites() turns four cached lists into an ordered sample of sites, each with the
 * host to visit. The tests write the lists into the cache of a temporary home and fix the clock,
 * since the current date decides which month files are asked for. A site follows the order of the
 * Tranco list and stays only if the Chrome UX Report puts one of its hosts in the top bucket and
 * the block list names none of them. The remaining tests cover the failures, the tidying of old
 * month files, the bundled seed lists and the unpacking of gzip data.
 */
#include "Simulation/PopularSites.h"

#include "BrowserData/SimulationSwitch.h"
#include "Support/FixedClock.h"
#include "Support/Gzip.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

using Simulation::PopularSite;

namespace {

// 10 March 2024: the month files asked for are 202402, then 202401, then 202312. Fixture files
// are written at the real time, after that date, so they all count as fresh.
const double march10 = double(QDateTime(QDate(2024, 3, 10), QTime(12, 0), QTimeZone::utc()).toSecsSinceEpoch());

// The contents of the four cache files. As they stand they give a sample of two sites, so a test
// changes only the field it is about. An empty optional means that the file is not written at all,
// which differs from a file without contents.
struct Lists {
    std::optional<QByteArray> latest = QByteArray(R"({"list_id": "K8Q2X", "available": true})");
    std::optional<QByteArray> top = QByteArray("1,example.com\r\n2,bare.org\r\n");
    QString cruxMonth = QStringLiteral("202402");
    std::optional<QByteArray> crux = gzipped("origin,rank\nhttps://www.example.com,1000\nhttps://bare.org,1000\n");
    std::optional<QByteArray> block = QByteArray("0.0.0.0 blocked.example\n");

    // Writes nothing for an empty optional. The month goes into the file's name, so changing
    // cruxMonth alone makes the same data older.
    void writeTo(const TestHome& home) const {
        const auto put = [&home](const QString& name, const std::optional<QByteArray>& bytes) {
            if (bytes)
                home.write(QStringLiteral(".cache/Brevanto/") + name, *bytes);
        };
        put(QStringLiteral("tranco-latest.json"), latest);
        put(QStringLiteral("tranco-top1k.csv"), top);
        put(QStringLiteral("crux-us-") + cruxMonth + QStringLiteral(".csv.gz"), crux);
        put(QStringLiteral("adult-hosts.txt"), block);
    }
};

// Keeps the order, so comparing the result with a literal list checks the ranking as well as the
// choice of host.
std::vector<std::pair<QString, QString>> pairs(const std::vector<PopularSite>& sites) {
    std::vector<std::pair<QString, QString>> out;
    for (const auto& s : sites)
        out.emplace_back(s.site, s.host);
    return out;
}

// The failure's list name, or nothing when a sample came back.
std::optional<QString> failureOf(const Lists& lists) {
    // A new home for each call keeps one case's files from serving the next.
    TestHome home;
    lists.writeTo(home);
    // Only Failure is caught; any other exception passes through and fails the test that called.
    try {
        Simulation::popularSites();
        return std::nullopt;
    } catch (const Simulation::Failure& failure) {
        return failure.list();
    }
}

// The pattern has no month in it, so seed files and leftovers of other months show up too. Sorting
// by name makes the result comparable.
QStringList cruxFiles(const TestHome& home) {
    return QDir(home.cache()).entryList({QStringLiteral("crux-us-*")}, QDir::Files, QDir::Name);
}

}

TEST(PopularSites, FollowTrancoOrderWithPopularUnblockedHosts) {
    TestHome home;
    FixedClock clock(march10);
    Lists lists;
    lists.top = QByteArray("1,example.com\r\n"    // www. form and bare form both popular: www. wins
                           "2,bare.org\r\n"       // only the bare form popular
                           "3,blocked.net\r\n"    // popular, blocked bare
                           "4,wblocked.net\r\n"   // popular, blocked with www.
                           "5,lesser.com\r\n"     // only in a lower bucket
                           "6,nourl.com\r\n"      // its line is no URL with a host
                           "7,three.com\r\n"      // its line has three fields
                           "justonefield\r\n"
                           "8,a.com,b.com\r\n"
                           "9, spaced.com \r\n"       // trimmed
                           "10,,emptyfield.com\r\n"   // empty fields do not count
                           "11,commented.com\r\n"     // blocked only inside a comment
                           "12,loopback.com\r\n"      // listed under another address
                           "13,tabbed.com\r\n"        // blocked with a trailing tab
                           "14,unknown.com\r\n");     // in no list
    // Only hosts with rank 1000 count here: lesser.com appears with 5000 and 10000 and drops out.
    // Lines without a scheme, with a third field or without any text are passed over, and the
    // reading goes on after them.
    lists.crux = gzipped("origin,rank\n"
                         "https://example.com,1000\n"
                         "https://www.example.com,1000\n"
                         "https://bare.org,1000\n"
                         "https://www.blocked.net,1000\n"
                         "https://wblocked.net,1000\n"
                         "https://www.lesser.com,5000\n"
                         "https://lesser.com,10000\n"
                         "nourl.com,1000\n"
                         "https://three.com,1000,x\n"
                         "\n"
                         "https://spaced.com,1000\n"
                         "https://emptyfield.com,1000\n"
                         "https://www.commented.com,1000\n"
                         "https://loopback.com,1000\n"
                         "https://tabbed.com,1000\n");
    lists.block = QByteArray("# 0.0.0.0 commented.com\n"
                             "127.0.0.1 localhost\n"
                             "127.0.0.1 loopback.com\n"
                             "0.0.0.0 blocked.net\n"
                             "0.0.0.0 www.wblocked.net\n"
                             "0.0.0.0   tabbed.com\t\n");
    lists.writeTo(home);

    const std::vector<std::pair<QString, QString>> expected = {
        {"example.com", "www.example.com"},     {"bare.org", "bare.org"},
        {"spaced.com", "spaced.com"},           {"emptyfield.com", "emptyfield.com"},
        {"commented.com", "www.commented.com"}, {"loopback.com", "loopback.com"},
    };
    EXPECT_EQ(pairs(Simulation::popularSites()), expected);
}

TEST(PopularSites, ListsWithCarriageReturnsReadAsWithLineFeeds) {
    FixedClock clock(march10);
    Lists lists;
    lists.top = QByteArray("1,example.com\r\n2,bare.org\r\n3,blocked.net\r\n");
    // A carriage return left on the line would turn the rank into "1000\r", which is not the
    // number 1000.
    lists.crux = gzipped("origin,rank\r\nhttps://www.example.com,1000\r\nhttps://bare.org,1000\r\n"
                         "https://blocked.net,1000\r\n");
    // blocked.net is on both other lists, so its absence from the result shows that this line was
    // read without its carriage return.
    lists.block = QByteArray("# hosts\r\n0.0.0.0 blocked.net\r\n");
    TestHome home;
    lists.writeTo(home);
    const std::vector<std::pair<QString, QString>> expected = {
        {"example.com", "www.example.com"},
        {"bare.org", "bare.org"},
    };
    EXPECT_EQ(pairs(Simulation::popularSites()), expected);
}

TEST(PopularSites, OfflineNamesTheListNotObtained) {
    FixedClock clock(march10);
    const QString tranco = QStringLiteral("the Tranco list");
    const QString crux = QStringLiteral("the Chrome UX Report list");
    const QString block = QStringLiteral("the StevenBlack list");
    // Each change spoils one list of an otherwise complete set, and the failure has to name that
    // list. Everything wrong with the latest answer counts as the Tranco list, including an
    // identifier with characters that would alter a path or an address. In March 2024 the months
    // asked for end at 202312, so a file for 202311 is not used.
    const struct {
        const char* name;
        std::function<void(Lists&)> change;
        QString failure;
    } cases[] = {
        {"no latest answer", [](Lists& l) { l.latest.reset(); }, tranco},
        {"latest not JSON", [](Lists& l) { l.latest = "<html>"; }, tranco},
        {"latest an array", [](Lists& l) { l.latest = R"(["K8Q2X"])"; }, tranco},
        {"identifier a number", [](Lists& l) { l.latest = R"({"list_id": 42})"; }, tranco},
        {"identifier not plain", [](Lists& l) { l.latest = R"({"list_id": "../x?y"})"; }, tranco},
        {"no top list", [](Lists& l) { l.top.reset(); }, tranco},
        {"no month file", [](Lists& l) { l.crux.reset(); }, crux},
        {"only four months back", [](Lists& l) { l.cruxMonth = QStringLiteral("202311"); }, crux},
        {"month file not gzip", [](Lists& l) { l.crux = "origin,rank\n"; }, crux},
        {"no block list", [](Lists& l) { l.block.reset(); }, block},
    };
    for (const auto& c : cases) {
        Lists lists;
        c.change(lists);
        EXPECT_EQ(failureOf(lists), std::optional<QString>(c.failure)) << c.name;
    }
    // The unchanged lists give a sample, which shows that the failures above come from the changes
    // and not from the fixture.
    EXPECT_EQ(failureOf(Lists()), std::nullopt);
    EXPECT_EQ(Simulation::Failure(tranco).description(),
              "Couldn't fetch the Tranco list; the simulator needs the internet once a week.");
    // The same message has to be available as a plain C string, compared here by its contents and
    // not by its pointer.
    EXPECT_STREQ(Simulation::Failure(tranco).what(),
                 "Couldn't fetch the Tranco list; the simulator needs the internet once a week.");
}

TEST(PopularSites, TakeTheNewestMonthAndKeepOnlyIt) {
    FixedClock clock(march10);
    {
        // Two months back when last month is not out yet; older and seed files go.
        TestHome home;
        Lists lists;
        lists.cruxMonth = QStringLiteral("202401");
        lists.writeTo(home);
        // Both extra files hold the same data as the wanted one, so the sample would look alike
        // whichever was read; the names left in the cache tell them apart.
        home.write(QStringLiteral(".cache/Brevanto/crux-us-202312.csv.gz"), *lists.crux);
        home.write(QStringLiteral(".cache/Brevanto/crux-us-seed.csv.gz"), *lists.crux);
        EXPECT_EQ(Simulation::popularSites().size(), 2u);
        EXPECT_EQ(cruxFiles(home), QStringList{QStringLiteral("crux-us-202401.csv.gz")});
    }
    {
        // A newest file that does not unpack fails, and the cache is tidied all the same.
        TestHome home;
        Lists lists;
        lists.crux = "not gzip";
        lists.writeTo(home);
        // This older file unpacks, yet it is not used in place of the broken newer one: the call
        // fails, and the older file is removed.
        home.write(QStringLiteral(".cache/Brevanto/crux-us-202401.csv.gz"), gzipped("origin,rank\n"));
        EXPECT_THROW(Simulation::popularSites(), Simulation::Failure);
        EXPECT_EQ(cruxFiles(home), QStringList{QStringLiteral("crux-us-202402.csv.gz")});
    }
}

TEST(SeedLists, GiveASampleOffline) {
    TestHome home;
    FixedClock clock(march10);
    // Runs after the clock is fixed because the month file is installed under the name of the
    // month before the current date, 202402 here. The macro must be a string literal, as
    // QStringLiteral works at compile time.
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));

    const QFileInfo month(home.cache() + QStringLiteral("/crux-us-202402.csv.gz"));
    ASSERT_TRUE(month.exists());
    // The installed file is dated by the program's clock and not by the real time, so its age is
    // reckoned from the same date as the month in its name.
    EXPECT_EQ(month.lastModified().toSecsSinceEpoch(), qint64(march10));

    const auto sites = pairs(Simulation::popularSites());
    EXPECT_GT(sites.size(), 100u);
    EXPECT_EQ(sites.front(), std::make_pair(QStringLiteral("google.com"), QStringLiteral("www.google.com")));
    for (const auto& [site, host] : sites)
        EXPECT_NE(site, QStringLiteral("chaturbate.com"));
}

TEST(SeedLists, KeepWhatTheCacheHolds) {
    TestHome home;
    FixedClock clock(march10);
    // Written before the installation, so that the seeds meet a cache which already holds one of
    // the lists.
    home.write(QStringLiteral(".cache/Brevanto/adult-hosts.txt"), "0.0.0.0 kept.example\n");
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    QFile kept(home.cache() + QStringLiteral("/adult-hosts.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("0.0.0.0 kept.example\n"));
    // A list already present does not stop the others from being installed.
    EXPECT_TRUE(QFileInfo::exists(home.cache() + QStringLiteral("/tranco-top1k.csv")));
}

TEST(Gunzip, RoundTripsAndRefusesWhatIsNotGzip) {
    // Several MiB, so that gunzip quits on bad input long before it has all been written.
    std::mt19937 random(7);
    // The bytes can start uninitialized because the loop below sets each of them. The size is 6 *
    // 1048576 bytes, and the generator's fixed seed gives the same noise on every run.
    QByteArray noise(6 << 20, Qt::Uninitialized);
    for (char& byte : noise)
        byte = char(random());
    QByteArray text;
    for (int i = 0; i < 100'000; ++i)
        text += "https://www.example" + QByteArray::number(i) + ".com," + QByteArray::number(i % 7 * 1000) + "\n";
    const QByteArray packed = gzipped(text);

    EXPECT_EQ(Simulation::gunzip(packed), std::optional<QByteArray>(text));
    // A packed file without contents unpacks to an empty array, which must stay distinct from the
    // empty optional that stands for failure.
    EXPECT_EQ(Simulation::gunzip(gzipped("")), std::optional<QByteArray>(QByteArray()));
    // The truncated case lacks the checksum and length at the end of the gzip data. The last case
    // starts with a complete member, but the bytes after it make the whole input fail instead of
    // yielding "a\n".
    const struct {
        const char* name;
        QByteArray bytes;
    } bad[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("origin,rank\n")},
        {"noise", noise},
        {"truncated", packed.left(packed.size() / 2)},
        {"trailing noise", gzipped("a\n") + noise},
    };
    for (const auto& c : bad)
        EXPECT_EQ(Simulation::gunzip(c.bytes), std::nullopt) << c.name;
}
