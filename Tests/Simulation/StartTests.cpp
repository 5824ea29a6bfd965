/*
 * Runs Simulation::start() against a temporary home and checks whether the world folder is made,
 * shared, replaced or refused. StartHome points TMPDIR into that home, holds the clock at fixedNow
 * and, on request, fills the cache with the lists a start needs. Several tests plant a file such
 * as stale or inUse in the folder: if it is gone afterwards the world was made anew, if it stays
 * the folder was left alone. The root and TMPDIR belong to the whole process, so each test puts
 * them back.
 */
#include "Base/Paths.h"
#include "BrowserData/Discovery.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"

#include "BrowserData/SimulationSwitch.h"
#include "Simulation/WorldFolder.h"
#include "Simulation/Writer.h"
#include "Support/FixedClock.h"
#include "Support/Gzip.h"
#include "Support/TestHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Simulation;

namespace {

constexpr double fixedNow = 1709510400;   // 2024-03-04: the Chrome UX Report file is 202402's

// The temporary directory, the clock and the switch, set for one test and restored after it.
struct StartHome {
    FixedClock clock{fixedNow};
    TestHome home;
    // Read before the constructor's body replaces TMPDIR, because members are initialised first.
    // On the way out the destructor's body runs before home is destroyed, so the root is dropped
    // while its folder still exists.
    QByteArray oldTemp = qgetenv("TMPDIR");

    StartHome() { qputenv("TMPDIR", QFile::encodeName(home.makePrivateFolder("tmp"))); }
    ~StartHome() {
        // qgetenv gives a null array for an unset variable and a merely empty one for a variable
        // set to nothing, so the two cases are restored differently.
        if (oldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTemp);
        setRoot(std::nullopt);
    }
    QString name() const { return "tmp/Brevanto-simulation-" + QString::number(::geteuid()); }
    QString folder() const { return home.path() + u'/' + name(); }

    // Stamps the file with fixedNow, so that its age is zero under the fixed clock, whatever the
    // real time of the write. The file must be open for setFileTime to work.
    void cache(const QString& name, const QByteArray& bytes) const {
        const QString path = home.write(".cache/Brevanto/" + name, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::fromSecsSinceEpoch(qint64(fixedNow)), QFileDevice::FileModificationTime);
    }

    // Lists fresh in the cache, so nothing is downloaded: forty plain sites, all in the top bucket.
    void installLists() const {
        QByteArray tranco, crux = "origin,rank\n";
        for (int i = 1; i <= 40; ++i) {
            const QByteArray site = "s" + QByteArray::number(i).rightJustified(2, '0') + ".com";
            tranco += QByteArray::number(i) + "," + site + "\n";
            crux += "https://www." + site + ",1000\n";
        }
        cache("tranco-latest.json", R"({"list_id":"TEST1"})");
        cache("tranco-top1k.csv", tranco);
        cache("crux-us-202402.csv.gz", gzipped(crux));
        cache("adult-hosts.txt", "# blocked\n0.0.0.0 blocked.example\n");
    }
};

}

TEST(SimulationStart, BuildsTheWorldAndReplacesTheLastOne) {
    StartHome start;
    start.installLists();
    // Given a value first, so that the check for an empty openAtStart() below proves that the
    // start cleared it.
    setOpenAtStart(OpenMap());

    EXPECT_EQ(Simulation::start(), start.folder());
    EXPECT_EQ(root(), start.folder());
    EXPECT_FALSE(openAtStart().has_value());
    // Every suite of the simulated run lives in the world, none among the user's preferences.
    EXPECT_EQ(Paths::preferences(), start.folder() + "/Library/Preferences");
    for (const char* file : {"/Google/Chrome/Local State", "/Firefox/profiles.ini", "/Firefox/installs.ini"})
        EXPECT_TRUE(QFileInfo(start.folder() + file).isFile()) << file;
    EXPECT_EQ(QFileInfo(start.folder()).permissions() & QFileDevice::ReadOther, 0);

    start.home.write(start.name() + "/stale", "x");
    EXPECT_EQ(Simulation::start(), start.folder());
    EXPECT_FALSE(QFileInfo::exists(start.folder() + "/stale"));
}

TEST(SimulationStart, SharesAWorldAnotherRunUses) {
    StartHome start;
    start.installLists();
    EXPECT_EQ(Simulation::start(), start.folder());
    // Without this the root would still be set from the first start, and the check after the
    // second would prove nothing.
    setRoot(std::nullopt);
    start.home.write(start.name() + "/inUse", "x");
    // Another run holds the finished world: it is used as it is, and nothing is made.
    const int held = ::open(QFile::encodeName(start.folder() + "/" + worldMarker).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // This process's own hold goes first, leaving the lock on held as the one that the next start
    // meets.
    releaseWorld();
    ASSERT_EQ(::flock(held, LOCK_SH | LOCK_NB), 0);
    EXPECT_EQ(Simulation::start(), start.folder());
    EXPECT_EQ(root(), start.folder());
    EXPECT_TRUE(QFileInfo(start.folder() + "/inUse").isFile());

    // Once that run is gone, the next start makes the world again.
    ::close(held);
    EXPECT_EQ(Simulation::start(), start.folder());
    EXPECT_FALSE(QFileInfo::exists(start.folder() + "/inUse"));
    EXPECT_TRUE(QFileInfo(start.folder() + "/Firefox/profiles.ini").isFile());
}

TEST(SimulationStart, RefusesAFolderItDidNotMake) {
    StartHome start;
    start.home.write(start.name() + "/theirs", "x");
    EXPECT_THROW(Simulation::start(), WriteError);
    EXPECT_FALSE(active());
    EXPECT_TRUE(QFileInfo(start.folder() + "/theirs").isFile());
}

TEST(SimulationStart, AFailedStartLetsTheNextMakeTheWorld) {
    StartHome start;
    // No lists: the start fails after it emptied the folder, and lets go of it.
    EXPECT_THROW(Simulation::start(), Failure);
    EXPECT_FALSE(active());
    // The lists arrive after the failure, so this start meets the folder that the failed one left
    // behind.
    start.installLists();
    EXPECT_EQ(Simulation::start(), start.folder());
}

TEST(SimulationStart, DiscoveryFindsTheSimulatedBrowsersFromTheSeedLists) {
    TestHome home;
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", home.path().toUtf8());
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    const QString root = Simulation::start();
    QStringList found;
    for (const BrowserPtr& browser : discoverBrowsers()) {
        for (const ProfilePtr& profile : browser->profiles())
            found << profile->label();
    }
    // The labels are already copied into found, so the root and TMPDIR can be restored before the
    // checks, which also compare the order of discovery.
    Simulation::setRoot(std::nullopt);
    qputenv("TMPDIR", savedTemp);
    EXPECT_TRUE(root.startsWith(home.path()));
    EXPECT_EQ(found,
              QStringList({"Chrome \u00B7 Personal", "Chrome \u00B7 Work (Acme)", "Chrome \u00B7 Client (Northwind)",
                           "Firefox \u00B7 default-release", "Firefox \u00B7 Work container", "Safari \u00B7 Personal",
                           "Safari \u00B7 Family"}));
}
