/*
 * Checks how the store decides which desktop apps may open a site's links, and how it learns the
 * link that matches a web address. The fixture swaps the system and network lookups for functions
 * that answer from tables, and records each host fetched and page read, so a test can prove what
 * was not asked as well as what was. A test fills the tables and visits, calls build() when it
 * needs an index, starts one step of the store and calls settle() before it reads preferences or
 * verified sites. The last test runs the whole chain from one build(): scan, association, page,
 * learned link.
 */
#include "DesktopApps/AppLinks.h"
#include "Store/StoreFixture.h"
#include "Support/Seeds.h"

#include <QHash>

namespace {

const QString team = QStringLiteral("ABCDE12345");
const DesktopApp tunes{"com.example.Tunes", "Tunes", "/Applications/Tunes.app"};
const DesktopApp other{"com.example.Other", "Other", "/Applications/Other.app"};
// In seconds, 7 * 86400. The age tests use week - 1 and week, so the limit itself counts as old.
constexpr double week = 604800;

// An association document giving the team's app these paths.
QByteArray document(const QStringList& paths, const QString& forTeam = team) {
    // Joining with quote, comma, quote turns two paths into two JSON strings. Paths go in
    // unescaped, so one holding a quote or backslash would break the document.
    return QStringLiteral(R"({"applinks":{"details":[{"appIDs":["%1.%2"],"paths":["%3"]}]}})")
        .arg(forTeam, tunes.bundleID, paths.join(QStringLiteral("\",\"")))
        .toUtf8();
}

// The team and the app are fixed to the fixture's own, so the host and the paths are all that
// vary.
SiteApp entry(const QString& host, const QStringList& include, const QStringList& exclude = {}) {
    return SiteApp{host, team, include, exclude, {tunes.bundleID}};
}

// A page naming these app links, in this order.
QString pageNaming(const QStringList& links) {
    QString html = QStringLiteral("<html><head>");
    for (const QString& link : links)
        html += QStringLiteral(R"(<meta property="al:ios:url" content="%1">)").arg(link);
    return html + QStringLiteral("</head></html>");
}

// The store with made-up installed apps, scheme owners, association documents and pages, all
// answered from the test's tables and recorded.
class StoreAppsTest : public StoreTest {
protected:
    // The base fixture goes first. The functions set here capture this and read the tables at call
    // time, so a test can still change a table after SetUp.
    void SetUp() override {
        StoreTest::SetUp();
        Suffixes::setSharedForTesting(seedSuffixes());
        DesktopApps::setInstalled([this] { return installedApps; });
        // A scheme absent from the table gives an empty optional, which is how a test gets a
        // scheme nobody owns.
        DesktopApps::setOwner([this](const QString& scheme) { return owners.value(scheme); });
        SiteAssociation::setFetch([this](const QString& host) -> std::optional<QByteArray> {
            // Recorded before the lookup, so a fetch that fails still counts as a request. The
            // page function below does the same.
            fetched.append(host);
            if (!documents.contains(host))
                return std::nullopt;
            return documents.value(host);
        });
        SiteAssociation::setPage([this](const QString& address) -> std::optional<QString> {
            read.append(address);
            if (!pages.contains(address))
                return std::nullopt;
            return pages.value(address);
        });
        owners.insert("tunes", tunes);
        owners.insert("other", other);
    }
    // Undone in reverse order. The functions hold a pointer to this fixture, so none may stay set
    // once it is gone.
    void TearDown() override {
        SiteAssociation::setPage({});
        SiteAssociation::setFetch({});
        DesktopApps::setOwner({});
        DesktopApps::setInstalled({});
        Suffixes::setSharedForTesting(nullptr);
        StoreTest::TearDown();
    }

    // The host is dereferenced without a check, so the URL must have one. The first index of the
    // test's world takes the visit, and tests add their visits before build().
    void visit(const QString& url, double at) { world->of(0).visits.append(Visit{at, url, *hostOf(url)}); }
    // The second argument of verify() gives the app's further hosts, the same set whatever it is
    // asked. With the default empty set, tunes.example is still looked up, because it is the named
    // site.
    void verifyTunes(const QSet<QString>& hosts = {}) {
        store->verify({DesktopApps::Named{tunes, "tunes.example", team}}, [hosts](const QString&) { return hosts; });
        settle();
    }
    // Keeps the order of the rules, so a comparison with a list also checks order.
    static QStringList examples(const QList<AppLink>& rules) {
        QStringList out;
        for (const AppLink& rule : rules)
            out << rule.example;
        return out;
    }

    std::vector<DesktopApps::Installed> installedApps;
    QHash<QString, std::optional<DesktopApp>> owners;
    QHash<QString, QByteArray> documents;
    QHash<QString, QString> pages;
    QStringList fetched;
    QStringList read;
};

}

TEST_F(StoreAppsTest, AnAssociationIsFetchedAgainOnceItIsAWeekOld) {
    const struct {
        double age;
        bool fetches;
    } cases[] = {{week - 1, false}, {week, true}};
    for (const auto& c : cases) {
        // One fixture serves both cases, so the record of the first must go before the second.
        fetched.clear();
        prefs->setSiteApps("tunes.example", {entry("tunes.example", {"/cached/*"})}, time - c.age);
        documents.insert("tunes.example", document({"/fresh/*"}));
        verifyTunes();

        EXPECT_EQ(fetched, c.fetches ? QStringList{"tunes.example"} : QStringList{}) << c.age;
        const auto stored = prefs->siteApps("tunes.example");
        ASSERT_TRUE(stored);
        // A fetch stamps the entry with the present time. Using the cache must leave the old
        // stamp, or an entry in regular use would never reach a week.
        EXPECT_EQ(stored->at, c.fetches ? time : time - c.age);
        ASSERT_EQ(store->verified().size(), 1);
        EXPECT_EQ(store->verified()[0].site.include, QStringList{c.fetches ? "/fresh/*" : "/cached/*"});
    }
}

TEST_F(StoreAppsTest, WithLookUpsOffOnlyTheCacheCountsHoweverOld) {
    prefs->setAppLookups(false);
    // Thirty days is far past the week after which an entry would otherwise be fetched again.
    prefs->setSiteApps("tunes.example", {entry("tunes.example", {"/track/*"})}, time - 30 * 86400);
    visit("https://tunes.example/track/1", time - 60);
    build();   // an index, so nothing but the switch stops page reading
    verifyTunes({"tunes.example", "www.tunes.example"});

    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_TRUE(read.isEmpty());
    // A host skipped because of the switch gets no record, unlike one whose fetch failed, and the
    // page reading leaves no stamp either.
    EXPECT_FALSE(prefs->siteApps("www.tunes.example"));
    EXPECT_FALSE(prefs->appPageRead("tunes.example"));
    ASSERT_EQ(store->verified().size(), 1);
    EXPECT_EQ(store->verified()[0].app, tunes);
}

TEST_F(StoreAppsTest, AtMostSixHostsAreLookedUpForOneApp) {
    QSet<QString> hosts{"tunes.example"};
    // Inserted out of order into a set, which has no order of its own. The expected list therefore
    // shows that the store puts the named site first and sorts the rest before it cuts at six.
    for (const char* name : {"j", "c", "a", "h", "e", "b", "i", "d", "g", "f"})
        hosts.insert(QString::fromUtf8(name) + ".tunes.example");
    verifyTunes(hosts);

    EXPECT_EQ(fetched,
              QStringList({"tunes.example", "a.tunes.example", "b.tunes.example", "c.tunes.example", "d.tunes.example",
                           "e.tunes.example"}));
    // A failed fetch is remembered as an empty list, so the host waits a week.
    const auto failed = prefs->siteApps("e.tunes.example");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->at, time);
    EXPECT_TRUE(failed->apps.isEmpty());
    // The seventh host was never tried, so nothing marks it as failed.
    EXPECT_FALSE(prefs->siteApps("f.tunes.example"));
    EXPECT_TRUE(store->verified().isEmpty());
}

TEST_F(StoreAppsTest, OnlyTheTeamsEntryNamingPagesVerifies) {
    const struct {
        const char* what;
        std::optional<QByteArray> document;
        bool verifies;
    } cases[] = {
        {"pages named", document({"/track/*", "NOT /track/private"}), true},
        {"only /*", document({"/*"}), false},
        {"another team", document({"/track/*"}, "ZZZZZ99999"), false},
        {"no document", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The clock stands still between cases, so without this the entry stored by the first case
        // would answer for all the others and their documents would go unread.
        prefs->d().remove("siteApps.tunes.example");
        documents.remove("tunes.example");
        if (c.document)
            documents.insert("tunes.example", *c.document);
        verifyTunes();
        EXPECT_EQ(store->verified().size(), c.verifies ? 1 : 0) << c.what;
    }
}

TEST_F(StoreAppsTest, NoAppWithATeamVerifiesNothingAndFetchesNothing) {
    // Starts from a verified app, to show that a run with nothing to verify clears the earlier
    // result.
    store->setVerified({Store::Verified{tunes, entry("tunes.example", {"/track/*"})}});
    store->verify({DesktopApps::Named{tunes, "tunes.example", std::nullopt}},
                  [](const QString&) { return QSet<QString>{"tunes.example"}; });
    // Read before settle() on purpose: the old result must be gone when verify() returns.
    EXPECT_TRUE(store->verified().isEmpty());   // at once
    settle();
    EXPECT_TRUE(fetched.isEmpty());
}

TEST_F(StoreAppsTest, PagesAreReadOnePerSectionThreeAtMostFourLinksEach) {
    const QStringList sections{"/track/*", "/album/*", "/artist/*", "/playlist/*", "/private/*"};
    // The address read later is plain /track/1, without the query and fragment.
    visit("https://tunes.example/track/1?from=mail#top", time - 10);   // the newest
    visit("https://tunes.example/track/2", time - 20);                 // same section
    visit("https://tunes.example/private/3", time - 30);               // excluded
    visit("http://tunes.example/album/9", time - 35);                  // not https
    visit("https://tunes.example/album/4", time - 40);
    visit("https://tunes.example/artist/5", time - 50);
    visit("https://tunes.example/playlist/6", time - 60);   // a fourth section
    build();
    // The first link has an owner in the table, but it is the wrong app. Reading must go on past
    // it to reach the second.
    pages.insert("https://tunes.example/track/1", pageNaming({"other://track/1", "tunes://track/1"}));
    pages.insert("https://tunes.example/album/4",
                 pageNaming({"other://a", "other://b", "other://c", "other://d", "tunes://album/4"}));

    bool done = false;
    // Newest first, track/1 is taken, track/2, private/3 and the http page drop out, then album/4
    // and artist/5 make three. Artist/5 has no page in the table, yet its failed read uses up a
    // place, so playlist/6 is not tried.
    store->readAppPages({Store::Verified{tunes, entry("tunes.example", sections, {"/private/*"})}}, time,
                        [&] { done = true; });
    settle();

    EXPECT_TRUE(done);
    EXPECT_EQ(read,
              QStringList({"https://tunes.example/track/1", "https://tunes.example/album/4",
                           "https://tunes.example/artist/5"}));
    EXPECT_EQ(prefs->appPageRead("tunes.example"), time);
    // Only the track page taught: the other app's link is ignored, the album's fifth link unread.
    EXPECT_EQ(examples(prefs->appLinks()), QStringList{"https://tunes.example/track/1"});
    EXPECT_EQ(prefs->appLinks()[0].app, tunes.bundleID);
}

TEST_F(StoreAppsTest, AHostsPagesAreReadAgainOnlyAfterAWeek) {
    visit("https://tunes.example/track/1", time - 10);
    build();
    const struct {
        double age;
        bool reads;
    } cases[] = {{week - 1, false}, {week, true}};
    for (const auto& c : cases) {
        read.clear();
        // Sets the stamp of the last read directly, so no earlier run is needed. The page has no
        // content in the table, and the attempt alone is counted.
        prefs->d().set("appPageRead.tunes.example", time - c.age);
        store->readAppPages({Store::Verified{tunes, entry("tunes.example", {"/track/*"})}}, time);
        settle();
        EXPECT_EQ(read.size(), c.reads ? 1 : 0) << c.age;
    }
}

TEST_F(StoreAppsTest, SiblingSectionsAreLearnedWithoutFetching) {
    store->setVerified({Store::Verified{tunes, entry("tunes.example", {"/track/*", "/album/*", "/playlist/*"})}});
    // The one learned example. The verified entry names three sections, and this covers only
    // track, which leaves album and playlist to be derived from it.
    const auto seed =
        AppLinks::learn(u"https://tunes.example/track/Qx7", u"tunes://track/Qx7", tunes, time, QSet<QString>{"track"});
    ASSERT_TRUE(seed);
    prefs->setAppLinks({*seed});

    store->learnSiblings();
    settle();

    EXPECT_TRUE(fetched.isEmpty());
    EXPECT_TRUE(read.isEmpty());
    const QList<AppLink> rules = prefs->appLinks();
    // The seed plus one rule for each of the two siblings.
    ASSERT_EQ(rules.size(), 3);
    for (const char* section : {"album", "playlist"}) {
        const auto found = AppLinks::link(QStringLiteral("https://tunes.example/%1/Zz9").arg(section), rules);
        ASSERT_TRUE(found) << section;
        EXPECT_EQ(found->link, QStringLiteral("tunes://%1/Zz9").arg(section));
    }

    // Every sibling is converted now: a second walk adds nothing.
    store->learnSiblings();
    settle();
    EXPECT_EQ(prefs->appLinks().size(), 3);
}

TEST_F(StoreAppsTest, AnAppIsVouchedForByItsClaimOrByAVerifiedSiteWithALearnedLink) {
    // The claim on *.other.example comes with the installed app, so this app needs neither a
    // document nor a learned link.
    installedApps = {DesktopApps::Installed{other, {"other"}, {"*.other.example"}, team, false}};
    build();
    EXPECT_TRUE(store->vouched(other.bundleID));   // claimed, no link learned
    EXPECT_FALSE(store->vouched(tunes.bundleID));

    store->setVerified({Store::Verified{tunes, entry("tunes.example", {"/track/*"})}});
    // A verified site is not enough by itself. The answer changes only once a rule for the app is
    // stored below.
    EXPECT_FALSE(store->vouched(tunes.bundleID));
    const auto rule = AppLinks::learn(u"https://tunes.example/track/1", u"tunes://track/1", tunes, time, {});
    ASSERT_TRUE(rule);
    prefs->setAppLinks({*rule});
    EXPECT_TRUE(store->vouched(tunes.bundleID));
    // Neither switch was touched, so being vouched for is what turns the app on.
    EXPECT_TRUE(store->appOn(tunes.bundleID));
}

TEST_F(StoreAppsTest, TheSwitchesOfAnApp) {
    // Puts the app in both lists at once, a state setAppOn() does not leave behind, to settle
    // which list has the last word.
    prefs->setDesktopApps({tunes.bundleID});
    prefs->setDesktopAppsOff({tunes.bundleID});
    EXPECT_FALSE(store->appOn(tunes.bundleID));   // forbidden wins

    store->setAppOn(tunes.bundleID, true);
    EXPECT_TRUE(store->appOn(tunes.bundleID));
    EXPECT_FALSE(prefs->desktopAppsOff().contains(tunes.bundleID));
    // Switching off takes the app out of one list and adds it to the other, so the choice is
    // stored as a refusal and not just as a missing consent.
    store->setAppOn(tunes.bundleID, false);
    EXPECT_EQ(prefs->desktopApps(), TextSet{});
    EXPECT_EQ(prefs->desktopAppsOff(), TextSet{tunes.bundleID});
    EXPECT_FALSE(store->appOn(tunes.bundleID));
}

TEST_F(StoreAppsTest, AHandOffForAClaimedAppTeachesOnlyFromAKnownProfileOnItsOwnSite) {
    installedApps = {DesktopApps::Installed{tunes, {"tunes"}, {"*.tunes.example"}, team, false}};
    build();
    int offers = 0;
    QObject::connect(store.get(), &Store::showAppOffer, store.get(), [&](const Store::AppOffer&) { ++offers; });
    const ProfilePtr known = world->p[0];
    const struct {
        const char* what;
        const char* page;
        const char* link;
        ProfilePtr from;
        bool learns;
    } cases[] = {
        {"unknown profile", "https://tunes.example/track/1", "tunes://track/1", nullptr, false},
        {"another site", "https://evil.example/track/1", "tunes://track/1", known, false},
        {"no scheme", "https://tunes.example/track/1", "track/1", known, false},
        {"scheme nobody owns", "https://tunes.example/track/1", "nobody://track/1", known, false},
        {"claimed site", "https://www.tunes.example/track/1", "tunes://track/1", known, true},
    };
    for (const auto& c : cases) {
        // Each case starts without rules, so the count below is that case's own lesson.
        prefs->setAppLinks({});
        store->learnAppLink(QString::fromUtf8(c.page), QString::fromUtf8(c.link), std::nullopt, true, c.from);
        settle();
        EXPECT_EQ(prefs->appLinks().size(), c.learns ? 1 : 0) << c.what;
    }
    EXPECT_EQ(offers, 0);   // an app trusted on the site takes its links already
    EXPECT_TRUE(store->appOn(tunes.bundleID));
}

TEST_F(StoreAppsTest, AHandOffForAnAppNeitherClaimedNorVerifiedTeachesAndOffersItOnce) {
    build();
    QList<Store::AppOffer> offers;
    QObject::connect(store.get(), &Store::showAppOffer, store.get(),
                     [&](const Store::AppOffer& offer) { offers.append(offer); });
    // Settles after every hand-off, so the rules and offers can be checked straight after each
    // call.
    const auto handOff = [&](const char* page, const char* link, const ProfilePtr& from) {
        store->learnAppLink(QString::fromUtf8(page), QString::fromUtf8(link), std::nullopt, true, from);
        settle();
    };

    handOff("https://www.other.example/track/1", "other://track/1", nullptr);
    EXPECT_TRUE(prefs->appLinks().isEmpty());   // no profile, no lesson
    EXPECT_TRUE(offers.isEmpty());

    handOff("https://www.other.example/track/1", "other://track/1", world->p[0]);
    EXPECT_EQ(prefs->appLinks().size(), 1);
    ASSERT_EQ(offers.size(), 1);
    EXPECT_EQ(offers[0].app, other);
    EXPECT_EQ(offers[0].site, "other.example");
    EXPECT_EQ(offers[0].kind, Store::AppOffer::Kind::offer);
    // Learning the link and making the offer leave the app off. Only accepting the offer turns it
    // on.
    EXPECT_FALSE(store->appOn(other.bundleID));

    // A new section of the same site, so the lack of a second offer is not just a repeated link
    // being ignored.
    handOff("https://www.other.example/album/2", "other://album/2", world->p[0]);
    EXPECT_EQ(offers.size(), 1);   // one offer per app
    EXPECT_FALSE(store->appOn(other.bundleID));

    // Accepts the offer. The consent lands in the stored list, the same one the switches use.
    offers[0].act();
    EXPECT_TRUE(store->appOn(other.bundleID));
    EXPECT_TRUE(prefs->desktopApps().contains(other.bundleID));
}

TEST_F(StoreAppsTest, TheScanPublishesOnlyChangesAndVerifiesTheNamedApps) {
    // Has a scheme but claims no site, so any trust in it must come from the association document.
    installedApps = {DesktopApps::Installed{tunes, {"tunes"}, {}, team, false}};
    documents.insert("tunes.example", document({"/track/*"}));
    visit("https://tunes.example/track/1", time - 10);
    pages.insert("https://tunes.example/track/1", pageNaming({"tunes://track/1"}));
    // Connected before build(), so the first scan is counted too.
    int installedSignals = 0, namedSignals = 0;
    QObject::connect(store.get(), &Store::installedChanged, [&] { ++installedSignals; });
    QObject::connect(store.get(), &Store::namedChanged, [&] { ++namedSignals; });

    build();
    EXPECT_EQ(installedSignals, 1);
    EXPECT_EQ(namedSignals, 1);
    ASSERT_EQ(store->verified().size(), 1);
    EXPECT_EQ(store->verified()[0].site.host, "tunes.example");
    EXPECT_EQ(examples(prefs->appLinks()), QStringList{"https://tunes.example/track/1"});
    EXPECT_TRUE(store->vouched(tunes.bundleID));
    EXPECT_EQ(store->siteWords("https://TUNES.example/track/9", tunes.bundleID), QSet<QString>{"track"});
    EXPECT_FALSE(store->siteWords("https://tunes.example/track/9", other.bundleID));

    // Half an hour on, well within the week. The refresh scans the same apps again, so neither
    // signal may fire a second time.
    time += 1800;
    store->refresh(0, Store::Priority::userInitiated);
    settle();
    EXPECT_EQ(installedSignals, 1);
    EXPECT_EQ(namedSignals, 1);
    EXPECT_EQ(fetched, QStringList{"tunes.example"});   // the cache serves the second run
}
