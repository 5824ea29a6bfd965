/*
 * Checks cachedDownload, which serves a list from a file in the cache folder and fetches it again
 * once the file is older than a number of days. The modification time of the file is the whole
 * memory of this: tests set it to choose an age and read it back to see when the next attempt is
 * due. CachedDownload joins a temporary home, a fixed clock, short limits and a loopback server
 * whose hit counts tell whether the network was used. The table from failures runs twice, with an
 * old copy on disk and without one.
 */
#include "Base/Download.h"
#include "Base/Http.h"
#include "Support/FixedClock.h"
#include "Support/LoopbackServer.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
using Response = LoopbackServer::Response;

namespace {

constexpr double day = 86400;
// Small enough that a body of 1001 bytes is too large and one of exactly 1000 still passes.
constexpr qint64 sizeCap = 1000;

double realNow() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// A missing file gives NaN, which equals nothing, itself included, so a comparison with an
// expected time fails instead of matching by chance.
double modificationTime(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// Sets the modification time alone; UTIME_OMIT leaves the access time as it is. Taking the floor
// first keeps the nanoseconds between 0 and 1e9: a time ending in .5 becomes whole seconds plus
// 500000000.
void setModificationTime(const QString& path, double time) {
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(std::floor(time));
    times[1].tv_nsec = long(std::llround((time - std::floor(time)) * 1e9));
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Plain http reaches the loopback server, and a stalled body fails within seconds.
class TestSettings {
public:
    TestSettings() {
        Download::setPlainHttpForTesting(true);
        Download::setLimitsForTesting(Download::Limits{1, 3, sizeCap});
        Http::setLoopbackAllowedForTesting(true);
    }
    // These settings outlive a test within the process, so they are put back here, which also
    // happens when an assertion ends the test early.
    ~TestSettings() {
        Download::setPlainHttpForTesting(false);
        Download::setLimitsForTesting(std::nullopt);
        Http::setLoopbackAllowedForTesting(false);
    }
};

// Members are built in the order they are declared, and that order counts: now has to exist before
// clock takes it. They are destroyed in reverse, so the server goes before the home folder does.
class CachedDownload : public ::testing::Test {
protected:
    // Half a second past a whole second, so that file times cut to whole seconds show at the
    // age boundary. Near the real time, because a written file takes the real time.
    const double now = std::floor(realNow()) + 0.5;
    TestHome home;
    FixedClock clock{now};
    TestSettings settings;
    LoopbackServer server;

    QString pathOf(const QString& name) const { return home.cache() + u'/' + name; }

    // Puts a copy of the given age, in seconds, into the cache. The time is set after the write
    // because writing stamps the file with the real time.
    void cache(const QString& name, const QByteArray& bytes, double age) {
        home.write(QStringLiteral(".cache/Brevanto/") + name, bytes);
        setModificationTime(pathOf(name), now - age);
    }

    // The marker keeps a missing file apart from an empty one, which would both read as no bytes.
    QByteArray onDisk(const QString& name) const {
        QFile file(pathOf(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
};

// One way for a download to fail. rejected makes the caller's accept function refuse the body, and
// requests is how often the path may be asked for in one attempt.
struct Failure {
    const char* path;
    Response response;
    bool rejected;
    int requests;
};

// "/rejected" answers 200 with a short body, so only accept can turn it down. Of the two large
// ones, the first can be refused by its announced length, the second only by counting the bytes as
// they arrive.
std::vector<Failure> failures() {
    return {
        {"/missing", Response(404, "not here"), false, 1},
        {"/dropped", Response().dropped(), false, 1},
        {"/rejected", Response(200, "not a list"), true, 1},
        {"/stalled", Response(200, "late").delayed(2500ms), false, 1},
        {"/large", Response(200, QByteArray(sizeCap + 1, 'x')), false, 1},
        {"/large-unannounced", Response(200, QByteArray(sizeCap + 1, 'x')).withoutLength(), false, 1},
        {"/loop", Response(302).redirecting("/loop"), false, 1},   // an address already asked for is not asked again
    };
}

// Skips the leading slash: "/large" becomes "large.txt".
QString fileNameFor(const char* path) {
    return QString::fromUtf8(path + 1) + QStringLiteral(".txt");
}

}

TEST_F(CachedDownload, ACopyIsFreshUpToItsMaxAge) {
    server.route("/list", Response(200, "new"));
    // Exactly seven days old with a limit of seven days: the boundary still counts as fresh.
    cache("list.txt", "old", 7 * day);
    EXPECT_EQ(cachedDownload("list.txt", server.url("/list"), 7), "old");
    EXPECT_EQ(server.hits("/list"), 0);
    EXPECT_EQ(modificationTime(pathOf("list.txt")), now - 7 * day);

    // One second past the limit is enough to fetch.
    setModificationTime(pathOf("list.txt"), now - 7 * day - 1);
    EXPECT_EQ(cachedDownload("list.txt", server.url("/list"), 7), "new");
    EXPECT_EQ(server.hits("/list"), 1);
    EXPECT_EQ(onDisk("list.txt"), "new");
}

TEST_F(CachedDownload, AFailureKeepsTheOldCopyAndWaitsADay) {
    for (const auto& c : failures()) {
        SCOPED_TRACE(c.path);
        server.route(c.path, c.response);
        const QString name = fileNameFor(c.path);
        const auto accept = [&c](const QByteArray&) { return !c.rejected; };
        // Eight days against a limit of seven, so a download is due and its failure is what gets
        // tested.
        cache(name, "old", 8 * day);

        EXPECT_EQ(cachedDownload(name, server.url(c.path), 7, accept), "old");
        EXPECT_EQ(onDisk(name), "old");
        // The kept copy is dated limit minus one day, 7 - 1 = 6 days ago. It thus counts as fresh
        // for one more day, and that is how the pause after a failure is stored.
        EXPECT_EQ(modificationTime(pathOf(name)), now - 6 * day);
        EXPECT_EQ(server.hits(c.path), c.requests);

        // Asked again at once, the copy is served without another request, so the hit count stays
        // the same.
        EXPECT_EQ(cachedDownload(name, server.url(c.path), 7, accept), "old");
        EXPECT_EQ(server.hits(c.path), c.requests);
    }
}

TEST_F(CachedDownload, FiveRedirectsAreFollowedAndNoMore) {
    // "/hop0" to "/hop5" each redirect to the next number. From "/hop1" it takes five redirects to
    // reach "/hop6", from "/hop0" six.
    for (int hop = 0; hop < 6; ++hop)
        server.route(QStringLiteral("/hop%1").arg(hop),
                     Response(302).redirecting(QStringLiteral("/hop%1").arg(hop + 1)));
    server.route("/hop6", Response(200, "far"));
    EXPECT_EQ(cachedDownload("near.txt", server.url("/hop1"), 7), "far");
    EXPECT_EQ(cachedDownload("far.txt", server.url("/hop0"), 7), std::nullopt);
    // The one hit belongs to the first download; the second gave up before the last address.
    EXPECT_EQ(server.hits("/hop6"), 1);
}

TEST_F(CachedDownload, WithoutACopyAFailureGivesNothing) {
    for (const auto& c : failures()) {
        SCOPED_TRACE(c.path);
        server.route(c.path, c.response);
        const QString name = fileNameFor(c.path);
        const auto accept = [&c](const QByteArray&) { return !c.rejected; };
        EXPECT_EQ(cachedDownload(name, server.url(c.path), 7, accept), std::nullopt);
        // A failure must not leave a file, not even an empty one, as there is no earlier list to
        // keep.
        EXPECT_FALSE(QFile::exists(pathOf(name)));
    }
    const RefusingPort nobody;
    EXPECT_EQ(cachedDownload("refused.txt", nobody.url("/list"), 7), std::nullopt);
    EXPECT_FALSE(QFile::exists(pathOf("refused.txt")));
}

TEST_F(CachedDownload, WithoutACopyTheShippedSeedServesAtOnceAndIsFetchedADayLater) {
    const QString seeds = home.makeFolder("Seeds");
    home.write("Seeds/list.txt", "seed");
    home.write("Seeds/monthly-seed.txt", "monthly seed");
    home.write("Seeds/refused.txt", "bad seed");
    Download::setSeedFolderForTesting(seeds);
    server.route("/list", Response(200, "fetched"));
    server.route("/month", Response(200, "fetched month"));
    server.route("/refused", Response(404));

    EXPECT_EQ(cachedDownload("list.txt", server.url("/list"), 7), "seed");
    EXPECT_EQ(server.hits("/list"), 0);
    // The seed is written to the cache dated six days ago, as after a failure: with a limit of
    // seven days it is served now and replaced by a download a day later.
    EXPECT_EQ(modificationTime(pathOf("list.txt")), now - 6 * day);
    // A seed of another name stands for the file asked for.
    EXPECT_EQ(cachedDownload("month-2026.txt", server.url("/month"), 3650, {}, "monthly-seed.txt"), "monthly seed");
    EXPECT_EQ(server.hits("/month"), 0);
    // One the list's test refuses is not used; nor is a name that is no plain file name.
    const auto good = [](const QByteArray& bytes) { return !bytes.startsWith("bad"); };
    // The seed begins with "bad" and is turned down, then the download answers 404, so neither
    // source is left.
    EXPECT_EQ(cachedDownload("refused.txt", server.url("/refused"), 7, good), std::nullopt);
    EXPECT_FALSE(QFile::exists(pathOf("refused.txt")));
    // Taken as a path, this name would climb out of the seed folder and back in to a seed that
    // exists. Getting nothing shows that the name itself was refused.
    EXPECT_EQ(cachedDownload("climb.txt", server.url("/refused"), 7, {}, "../Seeds/list.txt"), std::nullopt);

    // A day later the list is fetched; the seed never replaces a copy.
    setModificationTime(pathOf("list.txt"), now - 7 * day - 1);
    EXPECT_EQ(cachedDownload("list.txt", server.url("/list"), 7), "fetched");
    EXPECT_EQ(server.hits("/list"), 1);
    // The fetched file carries the real time, which is close to the fixed clock, so it is fresh
    // and the server is not asked again.
    EXPECT_EQ(cachedDownload("list.txt", server.url("/list"), 7), "fetched");
    // TestSettings does not cover the seed folder, so the test puts it back itself.
    Download::setSeedFolderForTesting(std::nullopt);
}

// A copy left empty (by an older version on a full disk) is no list: the seed or the download
// replaces it at once rather than a week later.
TEST_F(CachedDownload, AnEmptyCopyCountsAsNone) {
    const QString seeds = home.makeFolder("Seeds");
    home.write("Seeds/seeded.txt", "seed");
    Download::setSeedFolderForTesting(seeds);
    server.route("/list", Response(200, "fetched"));
    server.route("/missing", Response(404));
    // One day old would be fresh under a limit of seven, so only the missing content can make
    // these three copies count as none.
    cache("seeded.txt", "", day);
    cache("fetched.txt", "", day);
    cache("unreachable.txt", "", day);

    EXPECT_EQ(cachedDownload("seeded.txt", server.url("/list"), 7), "seed");
    EXPECT_EQ(cachedDownload("fetched.txt", server.url("/list"), 7), "fetched");
    EXPECT_EQ(onDisk("fetched.txt"), "fetched");
    EXPECT_EQ(cachedDownload("unreachable.txt", server.url("/missing"), 7), std::nullopt);
    // The one request came from "fetched.txt"; the seed answered for "seeded.txt" without the
    // network.
    EXPECT_EQ(server.hits("/list"), 1);
    Download::setSeedFolderForTesting(std::nullopt);
}

TEST_F(CachedDownload, AnAcceptedBodyReplacesTheCopy) {
    // Exactly at the cap, and sent without a length: the limit is the largest body allowed, not
    // the first one refused.
    const QByteArray full(sizeCap, 'x');
    server.route("/list", Response(200, "new list"));
    server.route("/moved", Response(301).redirecting(server.url("/list")));
    server.route("/full", Response(200, full).withoutLength());
    const struct {
        const char* path;
        std::optional<QByteArray> old;
        QByteArray expected;
    } cases[] = {
        {"/list", std::nullopt, "new list"},   // first, while the cache folder does not exist
        {"/list", "old", "new list"},
        {"/moved", "old", "new list"},
        {"/full", "old", full},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.path);
        // A name of its own for each case, so no case finds the file of the one before it.
        const QString name = QStringLiteral("copy%1.txt").arg(i);
        if (c.old)
            cache(name, *c.old, 30 * day);
        QByteArray seen;
        // Keeps what it was given, to show that the test of the content sees the complete body,
        // and not the redirect's answer.
        const auto accept = [&seen](const QByteArray& body) {
            seen = body;
            return true;
        };

        // The file system stamps with a coarse clock that may lag the fine one a little.
        const double before = std::floor(realNow()) - 1;
        EXPECT_EQ(cachedDownload(name, server.url(c.path), 7, accept), c.expected);
        const double after = realNow() + 1;

        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(onDisk(name), c.expected);
        // A new copy is stamped with the real time and not back-dated like a seed, so its full
        // seven days begin now.
        const double written = modificationTime(pathOf(name));
        EXPECT_GE(written, before);
        EXPECT_LE(written, after);
    }
    // An atomic write leaves no temporary file behind.
    for (const QString& entry : QDir(home.cache()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(entry.endsWith(QStringLiteral(".txt"))) << qPrintable(entry);
}

TEST_F(CachedDownload, AnInvalidAddressServesTheCopyAsItIs) {
    server.route("/list", Response(200, "new"));
    const QString hostAndPath = server.url("/list").mid(QStringLiteral("http://").size());
    // Takes what follows the first colon and cuts it at the slash: "host:8080/list" gives "8080".
    const QString port = hostAndPath.section(u':', 1).section(u'/', 0, 0);
    // A lenient client would still fetch the one without a scheme and the one with one slash.
    const QString addresses[] = {
        "not a url", "::", "", hostAndPath, "//" + hostAndPath, "http:/" + hostAndPath, "http://:" + port + "/list",
    };
    // Once with a copy that is fresh and once with one long due, since only the second would lead
    // to a download.
    for (const double age : {day, 30 * day}) {
        for (const QString& address : addresses) {
            SCOPED_TRACE(address.toStdString() + " at age " + std::to_string(age));
            cache("list.txt", "old", age);
            EXPECT_EQ(cachedDownload("list.txt", address, 7), "old");
            // The time is untouched even when the copy is stale. Unlike a failed download, an
            // address that can't be used does not start the one-day pause.
            EXPECT_EQ(modificationTime(pathOf("list.txt")), now - age);
        }
    }
    EXPECT_EQ(server.hits("/list"), 0);
}

TEST_F(CachedDownload, PlainHttpIsRefused) {
    // Takes back what TestSettings allowed, which leaves the rule that holds outside the tests.
    Download::setPlainHttpForTesting(false);
    server.route("/list", Response(200, "new"));
    cache("list.txt", "old", 8 * day);
    EXPECT_EQ(cachedDownload("list.txt", server.url("/list"), 7), "old");
    EXPECT_EQ(server.hits("/list"), 0);
    // Counted as a failed download: the copy is dated six days ago and the next attempt waits a
    // day, although no request was sent.
    EXPECT_EQ(modificationTime(pathOf("list.txt")), now - 6 * day);
}
