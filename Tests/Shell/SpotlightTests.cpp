/*
 * Follows profiles and their top sites from an Index into Spotlight's items and on to the system's
 * search. Spotlight::update compares the items with those it sent last and replaces the whole
 * domain when they differ; clear withdraws them. A Recording receives the requests in place of the
 * system's index, and the log is captured beside it. What was sent last is remembered between
 * calls, so the fixture resets it before and after every test.
 */
#include "Platform/Log.h"
#include "Platform/SearchIndex.h"
#include "Shell/Spotlight.h"
#include "Support/Bundles.h"
#include "Support/FixedClock.h"
#include "Support/TestHome.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The clock, the index and the visits share this moment; a visit at now - 60 is a minute old.
constexpr double now = 1.8e9;

// Chrome with a profile that has an email and one that has none, Firefox with one; each visits
// the sites the test gives, site i+1 fewer times than site i.
class SpotlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording goes in before the reset, and in TearDown comes out after it, so both
        // resets run with the recording in place.
        SearchIndex::setForTesting(recording);
        Spotlight::resetForTesting();
        Log::setSinkForTesting([this](Log::Level, const QString& category, const QString& message) {
            logged.append(category + ": " + message);
        });
        chrome->setProfiles({{"Default", "Work", "ann@corp.example", "", "/x/C/Default", {}, {}},
                             {"Profile 1", "Home", "", "", "/x/C/Profile 1", {}, {}}});
        firefox->setProfiles({{"/x/F/d", "Default", "", "", "/x/F/d", {}, {}}});
        makeFacts();
    }
    // Facts are keyed by profile, so this has to run again after setProfiles: visitSites looks a
    // profile up with at(), which throws when there is no entry. It also drops all visits gathered
    // so far.
    void makeFacts() {
        facts.clear();
        for (const auto& browser : {chrome, firefox}) {
            for (const ProfilePtr& profile : browser->profiles())
                facts.emplace(profile, std::make_shared<Facts>());
        }
    }
    void TearDown() override {
        // The sink captures this, so it is removed before the fixture is destroyed.
        Log::setSinkForTesting();
        Spotlight::resetForTesting();
        SearchIndex::setForTesting();
    }

    // 0 and 1 are Chrome's profiles, 2 is Firefox's. A larger number would read past the end.
    ProfilePtr profile(int which) const {
        auto all = chrome->profiles();
        all.push_back(firefox->profiles().front());
        return all[std::size_t(which)];
    }
    // Site i gets most - i visits: with three sites and the default, 100, 99 and 98. Calls add to
    // earlier visits rather than replacing them.
    void visitSites(int which, int count, int most = 100) {
        for (int i = 0; i < count; ++i) {
            // The number is padded to two digits, so site 0 is s00.example.
            const QString host = QStringLiteral("s%1.example").arg(i, 2, 10, QChar('0'));
            for (int time = 0; time < most - i; ++time)
                facts.at(profile(which))
                    ->visits.append(Visit{now - 60, "https://" + host + "/", host, VisitKind::link});
        }
    }
    Index index() const { return Index({chrome, firefox}, facts, now, false, false, {}); }

    FixedClock clock{now};
    TestHome home;
    BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/C");
    BrowserPtr firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, "/x/F");
    PerProfile<FactsPtr> facts;
    std::shared_ptr<SearchIndex::Recording> recording = std::make_shared<SearchIndex::Recording>();
    QStringList logged;
};

TEST_F(SpotlightTest, AProfileBringsItsTwentyFiveTopSites) {
    visitSites(0, 30);
    const Index built = index();
    const auto items = Spotlight::items(built);
    // Thirty sites are visited and twenty-five kept: item 0 is Work, 1 to 25 are its sites, 26 is
    // Home and 27 is Firefox's profile.
    ASSERT_EQ(items.size(), 26u + 1u + 1u);   // Work and its sites, then Home, then Firefox's profile

    const QString work = "com.google.Chrome|Default";
    EXPECT_EQ(items[0],
              (Spotlight::Item{work,
                               std::nullopt,
                               "Work",
                               "Brevanto · a new Chrome window in this profile",
                               {"Work", "Chrome", "ann@corp.example", "profile", "Brevanto"},
                               0}));
    EXPECT_EQ(items[0].id(), "profile\t" + work);
    const auto top = built.topSites(profile(0), 25);
    ASSERT_EQ(top.size(), 25);
    for (int i = 0; i < 25; ++i) {
        const auto& item = items[std::size_t(i) + 1];
        EXPECT_EQ(item.title, top[i].site);
        EXPECT_EQ(item.url, top[i].url);
        EXPECT_EQ(item.rank, top[i].visits);
        EXPECT_EQ(item.about, "Brevanto · opens in Chrome · Work");
        // The words include the first label of the host, s00 for s00.example, so that part alone
        // is a search word too.
        EXPECT_EQ(item.words,
                  QStringList(
                      {top[i].site, top[i].site.section('.', 0, 0), "Work", "Chrome", "ann@corp.example", "Brevanto"}));
        // The identifier names the item back.
        EXPECT_EQ(Spotlight::Item::parse(item.id()), (Spotlight::Item::Target{work, top[i].url}));
    }
    EXPECT_EQ(items[1].title, "s00.example");
    EXPECT_EQ(items[26].words, QStringList({"Home", "Chrome", "profile", "Brevanto"}));   // no email, no gap
    EXPECT_EQ(items[27].about, "Brevanto · a new Firefox window in this profile");
}

TEST_F(SpotlightTest, SendsOnlyWhenIdentifiersOrDescriptionsChange) {
    visitSites(0, 3);
    Spotlight::update(index());
    auto requests = recording->requests();
    // One update makes two requests: the domain is deleted, then everything is indexed afresh, so
    // items that are gone don't linger.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].deleted, QStringList({"com.quorvel.brevanto.sites"}));
    // Three profiles and Work's three sites.
    ASSERT_EQ(requests[1].indexed.size(), 6u);
    const SearchIndex::Item& first = requests[1].indexed[1];
    EXPECT_EQ(first.id, "site\tcom.google.Chrome|Default\thttps://s00.example/");
    EXPECT_EQ(first.domain, "com.quorvel.brevanto.sites");
    EXPECT_EQ(first.title, "s00.example");
    EXPECT_EQ(first.displayName, "s00.example");
    EXPECT_EQ(first.contentDescription, "Brevanto · opens in Chrome · Work");
    EXPECT_EQ(first.rankingHint, 100);
    EXPECT_EQ(logged, QStringList({"spotlight: Spotlight: 6 items"}));

    Spotlight::update(index());   // the same index again
    // The visits add up to 250, 248 and 246. The ranks change, but neither identifiers nor
    // descriptions do, so nothing is sent.
    visitSites(0, 3, 150);        // more visits, same order
    Spotlight::update(index());
    EXPECT_EQ(recording->requests().size(), 2u);

    chrome->setProfiles({{"Default", "Job", "ann@corp.example", "", "/x/C/Default", {}, {}},
                         {"Profile 1", "Home", "", "", "/x/C/Profile 1", {}, {}}});
    makeFacts();
    visitSites(0, 3);
    // The sites' descriptions now end in Job instead of Work, which is enough for a new deletion
    // and a new indexing.
    Spotlight::update(index());   // the same identifiers, a profile renamed where a description shows it
    EXPECT_EQ(recording->requests().size(), 4u);

    Spotlight::clear();
    // The list was copied earlier, so it is read again to include the deletion that clear() sends.
    requests = recording->requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[4].deleted, QStringList({"com.quorvel.brevanto.sites"}));
    EXPECT_TRUE(recording->items().empty());
    // clear() also forgets what was sent last; otherwise these unchanged items would be held back.
    Spotlight::update(index());   // after clear, sent again
    EXPECT_EQ(recording->requests().size(), 7u);
    EXPECT_EQ(recording->items().size(), 6u);
}

TEST_F(SpotlightTest, TheThumbnailPutsTheBrowsersIconInTheLowerRightQuarter) {
    // The test program lies in no bundle, so only the browser's icon is drawn.
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "PNG"));
    const QString app = writeBundle(home.path() + "/Applications", "Painted", "com.example.painted", {"https"}, "1.0",
                                    {{"CFBundleIconFile", "painted"}});
    // The bundle names its icon without an extension, and the file on disk is painted.png.
    home.write("Applications/Painted.app/Contents/Resources/painted.png", png);
    const BrowserPtr painted = Browser::make("Painted", "com.example.painted", app, Family::chromium, "/x/P");

    const auto thumbnail = Spotlight::icon(*painted);
    ASSERT_TRUE(thumbnail);
    const QImage drawn = QImage::fromData(*thumbnail, "PNG");
    ASSERT_EQ(drawn.size(), QSize(128, 128));
    // The lower right quarter runs from 64 to 127 both ways, with (96, 96) at its middle. The
    // other two points are the middles of the upper quarters, which must stay transparent.
    EXPECT_EQ(drawn.pixelColor(96, 96), QColor(Qt::red));
    EXPECT_EQ(drawn.pixelColor(32, 32).alpha(), 0);
    EXPECT_EQ(drawn.pixelColor(96, 32).alpha(), 0);

    // Kept for the browser, and none for a browser without an icon.
    home.write("Applications/Painted.app/Contents/Resources/painted.png", "not an image");
    // The file no longer decodes as an image, so an equal thumbnail can't have come from reading
    // it again. Chrome was made with an empty application path and has no icon.
    EXPECT_EQ(Spotlight::icon(*painted), thumbnail);
    EXPECT_FALSE(Spotlight::icon(*chrome));
}

}
