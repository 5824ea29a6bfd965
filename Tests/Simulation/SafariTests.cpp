/*
 * Checks the Safari files that writeSafari produces by reading them back with the program's own
 * readers. WrittenSafari builds a world, writes it beneath a root in the temporary home, points
 * the program at that root and loads the profiles. The first test then compares visits, titles,
 * redirects, bookmarks and extensions with what was meant to be written. The second calls
 * writeSafari directly, to see what remains when one file cannot be written.
 */
#include "Simulation/Writer.h"

#include "Base/Database.h"
#include "Base/Sites.h"
#include "BrowserData/Bookmarks.h"
#include "BrowserData/Safari/SafariProfiles.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/Clock.h"
#include "Support/FixedClock.h"
#include "Support/QtPrinters.h"
#include "Support/RankedSites.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Simulation;

namespace {

constexpr double fixedNow = 1760000000;
const QString familyId = QStringLiteral("5B1F2C8E-3D4A-4E6B-9C7D-8E9F0A1B2C3D");

// The written world is found through the root, as the running program finds it.
class WrittenSafari {
public:
    explicit WrittenSafari(const TestHome& home) : root_(home.path() + "/world") {
        const auto world = World::everyday(rankedSites({}, 32));
        // An ASSERT macro cannot be used in a constructor, as it returns from the function.
        if (!world)
            throw std::runtime_error("no world from the fixture sites");
        Rng rng{0x5A112026};
        writeSafari(*world, root_ + "/Safari", Clock::now(), rng);
        // The root is shared by the whole program. It is set only after the steps above have
        // succeeded, because a constructor that throws never runs the destructor that resets it.
        Simulation::setRoot(root_);
        browser_ = Browser::make("Safari", "com.apple.Safari", "/Applications/Safari.app", Family::safari,
                                 root_ + "/Safari/Container");
        browser_->setProfiles(safariProfiles(*browser_));
    }
    ~WrittenSafari() { Simulation::setRoot(std::nullopt); }
    const Browser& browser() const { return *browser_; }
    const QString& root() const { return root_; }

private:
    // Declared as a member so that the time is already fixed when the constructor's body asks
    // Clock::now(), and stays so as long as the browser is in use.
    FixedClock clock_{fixedNow};
    QString root_;
    BrowserPtr browser_;
};

}

TEST(SimulationSafari, ReadersFindTheProfilesTheirVisitsAndTheExtension) {
    TestHome home;
    const WrittenSafari safari(home);

    const auto profiles = safari.browser().profiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0]->id(), "Default");
    EXPECT_EQ(profiles[0]->name(), "Personal");
    EXPECT_EQ(profiles[0]->path(), safari.root() + "/Safari/Home");
    EXPECT_EQ(profiles[1]->id(), familyId);
    EXPECT_EQ(profiles[1]->name(), "Family");

    for (const SafariHome& written : safariHomes()) {
        const auto facts = loadSafari(*profiles[written.family ? 1 : 0]);
        ASSERT_TRUE(facts->unreadable.isEmpty());
        QHash<QString, qint64> counts;
        for (const Visit& visit : facts->visits) {
            counts[visit.url] += 1;
            // 3600 + 2588400 seconds are exactly 30 days, so visits run from 30 days ago to an
            // hour ago. The millisecond allows for rounding when times are converted.
            EXPECT_GE(visit.time, fixedNow - 3600 - 2588400 - 1e-3) << qPrintable(visit.url);
            EXPECT_LE(visit.time, fixedNow - 3600 + 0.2 + 1e-3) << qPrintable(visit.url);
        }
        // Compared as a whole with the counts, so an address too many fails just like a wrong
        // number.
        QHash<QString, qint64> expected;
        for (const SafariSite& site : written.sites) {
            expected.insert(site.url, site.count);
            EXPECT_EQ(facts->titles.value(site.url), site.title);
            // Each visit came through the address without "www.".
            const QString host = *hostOf(site.url);
            EXPECT_EQ(facts->redirects.value(host.mid(4)).value(host), site.count) << qPrintable(site.url);
        }
        // The phone's synced visits are not this computer's.
        EXPECT_EQ(counts, expected);
    }
    // Reads the database directly to show that the phone's 40 visits were written, and so were
    // left out by the reader.
    const auto synced = query(safari.root() + "/Safari/Home/History.db",
                              "SELECT v.id FROM history_visits v JOIN history_items i ON i.id = v.history_item "
                              "WHERE v.origin = 1 AND i.visit_count = 40 AND v.title = 'Phone Only'");
    EXPECT_EQ(synced.size(), 40u);

    const QList<Bookmark> marks = loadBookmarks(*profiles[0]);
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].title, "Warranty check");
    EXPECT_EQ(marks[1].title, "Slow cooker chili");
    // 777600 seconds are nine days.
    EXPECT_DOUBLE_EQ(marks[1].added, fixedNow - 777600);

    const QHash<QString, QString> extension{{QString::fromLatin1(safariFamilyExtension), familyId}};
    EXPECT_EQ(safariExtensionProfiles(safari.browser()), extension);
}

TEST(SimulationSafari, AFailedBookmarkFileFailsTheWriteAndKeepsNoHistory) {
    TestHome home;
    const QString safari = home.path() + "/world/Safari";
    // A folder where the bookmark file belongs cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(safari + "/Home/Bookmarks.plist"));
    const auto world = World::everyday(rankedSites({}, 32));
    ASSERT_TRUE(world);
    Rng rng{0x5A112026};
    EXPECT_THROW(writeSafari(*world, safari, fixedNow, rng), WriteError);
    // The history must hold no items after the failure, and no tabs database may be left in the
    // container.
    EXPECT_TRUE(query(safari + "/Home/History.db", "SELECT id FROM history_items").empty());
    EXPECT_FALSE(QFileInfo::exists(safari + "/Container/SafariTabs.db"));
}
