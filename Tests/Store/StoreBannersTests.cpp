/*
 * Checks which problem banner the store shows and how it is worded, down to which cause wins when
 * several hold at once. Some tests call Store's banner builders directly with an index or with
 * hand-made problems; the others drive a store through builds, dismissals and extension reports
 * and then read store->problem(). Dismissing a blocked or stale banner keeps its lead in the
 * preferences under PrefsKeys::blockedDismissed, and a later build passes over a banner with that
 * lead. Those tests therefore depend on the order of build, check and dismissal.
 */
#include "Store/StoreFixture.h"

#include "Bridge/BrowserExtension.h"
#include "Store/PrefsKeys.h"

namespace {

// A banner as "bold|text" and its flags, for comparing whole banners in one line.
QString shown(const std::optional<Problem>& problem) {
    // An absent banner turns into a plain word, so a case table can expect it as a string like any
    // other.
    if (!problem)
        return "none";
    QString flags;
    if (problem->privacy)
        flags += " privacy";
    if (problem->retry)
        flags += " retry";
    if (problem->broken)
        flags += " broken";
    if (problem->stale)
        flags += " stale";
    // These three kinds share one word because no test here expects them; one of them set by
    // mistake is enough to spoil the comparison.
    if (problem->automation || problem->accessibility || problem->helper)
        flags += " other";
    // Each flag brings a leading space and trimmed() drops the first one. A banner without flags
    // therefore ends in a bare bar, as the extension banners further down do.
    return problem->bold + "|" + problem->text + "|" + flags.trimmed();
}

// The text stays empty, which is enough where a test compares only the lead. A retry is added by
// the caller, since it needs a Choice.
Problem titled(const QString& bold, bool privacy = false, bool broken = false, bool stale = false) {
    Problem problem;
    problem.bold = bold;
    problem.privacy = privacy;
    problem.broken = broken;
    problem.stale = stale;
    return problem;
}

}

TEST_F(StoreTest, TheBannersOfTheBrowsersDataSayExactlyThis) {
    world->of(2).unreadable = {"History"};
    world->of(0).unreadable = {"Cookies"};
    const IndexPtr index = world->build(world->discover(), false, {});
    EXPECT_EQ(shown(Store::unreadableProblem(*index)),
              "Couldn't read Chrome · Alpha, Chrome · Gamma.| Picks there are guesses.|privacy");
    // Data that can't be read doesn't count as history that has stopped: the two causes are kept
    // apart.
    EXPECT_EQ(shown(Store::staleProblem(*index)), "none");

    // Profiles 2 and 0 share one browser, so it is named once. Profiles 3 and 1 belong to two
    // browsers, so both are named and the quitting advice covers both.
    const struct {
        std::vector<int> stopped;
        const char* banner;
    } cases[] = {
        {{2, 0},
         "Chrome stopped saving history for Alpha, Gamma.| Quit Chrome and open it again. Meanwhile, "
         "picks there go by its open and recently closed tabs.|stale"},
        {{3, 1},
         "Chrome and Firefox stopped saving history for Beta, Default.| Quit Chrome and Firefox and "
         "open it again. Meanwhile, picks there go by its open and recently closed tabs.|stale"},
    };
    for (const auto& c : cases) {
        // The world is kept from case to case. Without this reset the second banner would still
        // list Alpha and Gamma.
        for (int which = 0; which < 4; ++which)
            world->of(which).historyStopped.reset();
        for (int which : c.stopped)
            world->of(which).historyStopped = now - 86400;
        EXPECT_EQ(shown(Store::staleProblem(*world->build(world->discover(), false, {}))), c.banner);
    }

    // A broken cause arrives as a bare string; banner() makes a Problem of it, adding the sentence
    // about links and the broken flag.
    EXPECT_EQ(shown(Store::banner(std::nullopt, std::nullopt, QStringLiteral("Chrome lost its profiles."), std::nullopt,
                                  std::nullopt)),
              "Chrome lost its profiles.| Links there may open in the wrong profile until this is fixed.|broken");
}

// Capital Z (U+005A) comes before small w (U+0077), so Zed leads, where an order that ignores case
// would put work first. The profiles are created the other way round, so an unsorted list fails
// too.
TEST_F(StoreTest, LabelsAreSortedByCodePoint) {
    world->chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
    world->chrome->setProfiles({{"1", "work", "", "", "/x/1", {}, {}}, {"2", "Zed", "", "", "/x/2", {}, {}}});
    PerProfile<FactsPtr> facts;
    for (const ProfilePtr& profile : world->chrome->profiles()) {
        auto each = std::make_shared<Facts>();
        each->unreadable = {"History"};
        each->historyStopped = now;
        facts.emplace(profile, each);
    }
    const Index index({world->chrome}, facts, now, false, false, {});
    EXPECT_EQ(Store::unreadableProblem(index).bold, "Couldn't read Chrome · Zed, Chrome · work.");
    EXPECT_EQ(Store::staleProblem(index)->bold, "Chrome stopped saving history for Zed, work.");
}

// The order of precedence is a current retry banner, then blocked, broken and stale. A dismissed
// lead takes its own banner out, and the next cause moves up.
TEST(StoreBanner, ABuildChoosesTheBannerByKindAndDismissal) {
    Problem retry = titled("Couldn't open Chrome · Work");
    retry.retry = Choice{};
    const Problem blocked = titled("Couldn't read Chrome · Work.", true);
    const Problem oldBlocked = titled("Couldn't read Chrome · Old.", true);
    const Problem stale = titled("Chrome stopped saving history for Work.", false, false, true);
    const QString broken = "Chrome lost its profiles.";
    const struct {
        const char* name;
        std::optional<Problem> current;
        std::optional<Problem> blocked;
        std::optional<QString> broken;
        std::optional<Problem> stale;
        // Compared as text with the lead of a candidate, so closing the banner about Old doesn't
        // silence the one about Work.
        std::optional<QString> dismissed;
        const char* expected;   // the lead of the banner left, or "none"
    } cases[] = {
        {"a retry banner survives", retry, blocked, broken, stale, std::nullopt, "Couldn't open Chrome · Work"},
        {"blocked wins over broken and stale", std::nullopt, blocked, broken, stale, std::nullopt,
         "Couldn't read Chrome · Work."},
        {"an older data banner is replaced", oldBlocked, blocked, std::nullopt, std::nullopt, std::nullopt,
         "Couldn't read Chrome · Work."},
        {"blocked wins over stale", std::nullopt, blocked, std::nullopt, stale, std::nullopt,
         "Couldn't read Chrome · Work."},
        {"dismissed blocked: broken", std::nullopt, blocked, broken, stale, blocked.bold, "Chrome lost its profiles."},
        {"dismissed blocked: stale", std::nullopt, blocked, std::nullopt, stale, blocked.bold,
         "Chrome stopped saving history for Work."},
        {"another blocked text returns", std::nullopt, blocked, std::nullopt, std::nullopt, oldBlocked.bold,
         "Couldn't read Chrome · Work."},
        {"dismissed stale", std::nullopt, std::nullopt, std::nullopt, stale, stale.bold, "none"},
        {"a cause gone takes its banner", stale, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "none"},
    };
    for (const auto& c : cases) {
        // The current banner is kept only for its retry; a stale one whose cause is gone isn't
        // carried over.
        const auto chosen = Store::banner(c.current, c.blocked, c.broken, c.stale, c.dismissed);
        EXPECT_EQ(chosen ? chosen->bold : QString("none"), c.expected) << c.name;
    }
}

// There is room for one dismissed lead. Closing the blocked banner lets the stale one through, and
// closing that overwrites the stored lead, so the blocked one is due again.
TEST_F(StoreTest, ClosingBlockedAndStaleBannersAlternatesBetweenThem) {
    world->of(0).unreadable = {"History"};
    world->of(1).historyStopped = now - 86400;
    const QStringList expected = {"Couldn't read Chrome · Alpha.", "Chrome stopped saving history for Beta.",
                                  "Couldn't read Chrome · Alpha."};
    for (const QString& bold : expected) {
        time += 1;
        store->refresh(0, Store::Priority::utility);
        settle();
        ASSERT_TRUE(store->problem());
        EXPECT_EQ(store->problem()->bold, bold);
        store->dismissProblem();
        EXPECT_FALSE(store->problem());
        EXPECT_EQ(prefs->d().value(PrefsKeys::blockedDismissed), QVariant(bold));
    }
}

TEST_F(StoreTest, ARetryBannerSurvivesABuildWithBlockedProfiles) {
    world->of(0).unreadable = {"History"};
    Problem retry = titled("Couldn't open Chrome · Alpha");
    retry.retry = Choice{};
    store->setProblem(retry);
    build();
    // A blocked banner carries no retry, so the id can be read here only if the first banner
    // outlived the build.
    EXPECT_EQ(store->problem()->retry->id, retry.retry->id);
}

// Neither banner has the privacy or stale flag. Closing them takes them off the store but leaves
// nothing for a later build to compare with.
TEST_F(StoreTest, ClosingABrokenOrAnyOtherBannerStoresNothing) {
    for (const Problem& problem : {titled("Chrome lost its profiles.", false, true), titled("Couldn't open X")}) {
        store->setProblem(problem);
        store->dismissProblem();
        EXPECT_FALSE(store->problem());
        EXPECT_FALSE(prefs->d().value(PrefsKeys::blockedDismissed)) << problem.bold.toStdString();
    }
}

TEST_F(StoreTest, AnOldExtensionRaisesItsBannerOncePerRun) {
    // The table below needs a minimum above 0.1.5 and no higher than 0.1.6; another value means
    // new versions in the cases.
    const QString minimum = BrowserExtension::minimumVersion;
    const ProfilePtr chrome = world->p[0];
    const ProfilePtr firefox = world->p[3];
    const ProfilePtr safari = [] {
        auto browser = Browser::make("Safari", "com.apple.Safari", "", Family::safari, "/x/Safari");
        browser->setProfiles({{"Default", "Personal", "", "", "/x/Safari", {}, {}}});
        return browser->profiles().front();
    }();
    // Safari stays silent at 0.1.0 although Chrome speaks at the newer 0.1.5, so the browser
    // family matters as well as the version. A version that isn't all numbers, no version and no
    // profile stay silent too.
    const struct {
        ProfilePtr profile;
        std::optional<QString> version;
        const char* banner;
    } cases[] = {
        {chrome, "0.1.5",
         "Chrome hasn't updated the Brevanto extension in Alpha yet.| Chrome does it by itself within a day. To do it "
         "now, open its Extensions page, turn on Developer mode and click Update.|"},
        {firefox, "0.0.9",
         "Firefox hasn't updated the Brevanto extension in Default yet.| Firefox does it by itself within a day. To do "
         "it now, open Add-ons and Themes, click the gear and choose Check for Updates.|"},
        {safari, "0.1.0", "none"},
        {chrome, "0.1.6", "none"},
        {chrome, "0.1.x", "none"},
        {chrome, std::nullopt, "none"},
        {nullptr, "0.1.0", "none"},
    };
    for (const auto& c : cases) {
        // A store that has raised this banner doesn't raise it again, so each case needs its own;
        // saidOlderExtension is the store's memory of it.
        store = Store::make(prefs, world);
        store->extensionVersion(c.profile, c.version, minimum);
        EXPECT_EQ(shown(store->problem()), c.banner) << c.version.value_or("none").toStdString();
        EXPECT_EQ(store->saidOlderExtension, QString(c.banner) != "none");
    }

    // Once per run, and never over another banner.
    store->extensionVersion(chrome, "0.1.5", minimum);
    // The store is still that of the last case, which said nothing, so the call above did raise
    // the banner. Closing it must not make room for a second one.
    store->dismissProblem();
    store->extensionVersion(chrome, "0.1.5", minimum);
    EXPECT_FALSE(store->problem());
    // A new store hasn't said it yet, so only the banner already up can hold it back here.
    store = Store::make(prefs, world);
    store->setProblem(titled("Couldn't open X"));
    store->extensionVersion(chrome, "0.1.5", minimum);
    EXPECT_EQ(store->problem()->bold, "Couldn't open X");
}
