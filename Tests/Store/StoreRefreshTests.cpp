/*
 * Checks when the store builds its index of browser data, when it settles for checking which
 * profiles are open, and what becomes of work that waits for an index. The store runs against a
 * fake world that queues jobs and counts builds, open-profile reads and priorities. A test asks
 * for work, looks at the state while the job is still queued, then calls settle to let it run. The
 * clock is a variable set by hand, so age limits can be hit to the second. Where a test starts
 * with build(), the later counts and times are measured from that first index.
 */
#include "Store/StoreFixture.h"

#include "Store/PrefsKeys.h"

#include <QDir>
#include <QFile>

using Priority = Store::Priority;

TEST_F(StoreTest, TwoRefreshesStartOneBuildAndTheWaitingWorkRunsAfterIt) {
    std::vector<QString> served;
    // Put on the list before a build exists, so it has to survive until the index arrives. The
    // check inside shows that the new index is already installed in the store when waiting work
    // runs, not merely passed to it.
    store->waiting.push_back([&](const IndexPtr& index) {
        EXPECT_EQ(index, store->index());
        served.push_back("first");
        // Work added while the waiting list runs waits for the next build.
        store->waiting.push_back([&](const IndexPtr&) { served.push_back("late"); });
    });
    // An age of 0 accepts no existing index, so this asks for a build whatever the store holds.
    store->refresh(0, Priority::userInitiated);
    store->waiting.push_back([&](const IndexPtr&) { served.push_back("second"); });
    store->refresh(0, Priority::userInitiated);
    EXPECT_TRUE(store->building());
    // The second refresh found a build under way and queued nothing, but the work added between
    // the two calls is still served by that one build.
    EXPECT_EQ(world->jobs.size(), 1u);
    EXPECT_TRUE(served.empty());

    settle();
    EXPECT_EQ(world->builds, 1);
    // The build, then the desktop-app scan of its index.
    EXPECT_EQ(world->priorities, (std::vector<Priority>{Priority::userInitiated, Priority::utility}));
    ASSERT_TRUE(store->index());
    EXPECT_FALSE(store->building());
    EXPECT_EQ(store->stamp(), (Store::Stamp{100, 200}));
    // Nothing checked the open profiles separately: the build reads them itself and so counts as a
    // check.
    EXPECT_EQ(store->openCheckedAt(), now);
    EXPECT_EQ(served, (std::vector<QString>{"first", "second"}));
    // What is left is the "late" entry. Serving it in the same pass would let work that adds
    // itself again run without end.
    EXPECT_EQ(store->waiting.size(), 1u);
}

TEST_F(StoreTest, ABuildReadsTheSwitchesWhenItStarts) {
    prefs->setPageSearch(true);
    prefs->setExpandShortLinks(true);
    prefs->setTakenBack({TakenBack{world->p[0]->key(), "https://a.example/", now}});
    store->refresh(0, Priority::utility);
    // Changed after refresh but before the queued job has run. The build still has pages, so the
    // switches are taken at the moment of the refresh, and turning page search off does not lead
    // to a second build.
    prefs->setPageSearch(false);
    settle();
    EXPECT_EQ(world->listRefreshes, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_EQ(world->builtWithPages, std::vector<bool>{true});
    EXPECT_TRUE(store->index()->hasPages());
}

TEST_F(StoreTest, AFailedBuildEndsTheBuildAndKeepsTheWaitingWork) {
    world->failBuild = true;
    // FAIL inside the callback turns a wrongly served request into a test failure; a failed build
    // has no index to hand over.
    store->waiting.push_back([](const IndexPtr&) { FAIL() << "served without an index"; });
    build();
    EXPECT_FALSE(store->building());
    EXPECT_FALSE(store->index());
    EXPECT_EQ(store->waiting.size(), 1u);
    EXPECT_TRUE(logged.join("\n").contains("index build failed: no memory left")) << logged.join("\n").toStdString();

    world->failBuild = false;
    // The callback above fails whenever it runs, so it must go before a build that succeeds and
    // serves the list.
    store->waiting.clear();
    build();
    EXPECT_TRUE(store->index());
}

TEST_F(StoreTest, AnIndexYoungerThanTheAgeAskedForOnlyHasItsOpenProfilesChecked) {
    build();
    // The limit is inclusive: an index 10 s old satisfies a request for 30 s, one of exactly 30 s
    // is rebuilt, and a limit of 0 rebuilds even at 5 s.
    const struct {
        double age;
        double ifOlderThan;
        bool rebuilds;
    } cases[] = {{10, 30, false}, {30, 30, true}, {5, 0, true}};
    for (const auto& c : cases) {
        const int builds = world->builds;
        const int opens = world->openCalls;
        // Counted from the index held now, which the case before may have replaced, so the cases
        // do not depend on each other's clock.
        time = store->index()->builtAt() + c.age;
        store->refresh(c.ifOlderThan, Priority::userInitiated);
        settle();
        EXPECT_EQ(world->builds - builds, c.rebuilds ? 1 : 0) << c.age << " " << c.ifOlderThan;
        // One read of the open profiles either way: a rebuild includes it, and without a rebuild
        // the check runs alone. The ages are all above the 2 s that must pass between checks.
        EXPECT_EQ(world->openCalls - opens, 1) << c.age << " " << c.ifOlderThan;
    }
}

TEST_F(StoreTest, ThePeriodicCheckRebuildsOnlyWhenTheIndexIsOldOrTheFilesChanged) {
    // Three limits, each tried on both sides where it has two. With unchanged files the index
    // lasts until 1800 s; a change in the other files counts from 600 s; a different history stamp
    // counts already at 3 s, even when it is lower than before (99 against 100), so the stamps are
    // compared for difference and not for order.
    const struct {
        const char* name;
        double age;
        double history;   // the stamps the check finds; the index was built at (100, 200)
        double other;
        bool rebuilds;
    } cases[] = {
        {"unchanged, 1799 s", 1799, 100, 200, false}, {"unchanged, 1800 s", 1800, 100, 200, true},
        {"other files, 599 s", 599, 100, 201, false}, {"other files, 600 s", 600, 100, 201, true},
        {"newer history, 3 s", 3, 101, 200, true},    {"older history, 3 s", 3, 99, 200, true},
    };
    for (const auto& c : cases) {
        // A new world and store per case start the counters at zero. The first build then accounts
        // for one build and one open-profile read in the totals below.
        world = std::make_shared<FakeWorld>();
        store = Store::make(prefs, world);
        time = now;
        build();
        // Leaves just the work started by the periodic check to be looked at.
        world->priorities.clear();
        world->stampNow = {c.history, c.other};
        time = now + c.age;

        store->refreshIfChanged();
        settle();
        EXPECT_EQ(world->builds, c.rebuilds ? 2 : 1) << c.name;
        // Without a rebuild the open profiles are checked instead (the last check is 2 s old or more).
        EXPECT_EQ(world->openCalls, 2) << c.name;
        if (c.rebuilds) {
            EXPECT_EQ(world->priorities.back(), Priority::utility) << c.name;
            EXPECT_EQ(store->stamp(), (Store::Stamp{c.history, c.other})) << c.name;
        }
    }
}

TEST_F(StoreTest, ThePeriodicCheckWithoutAnIndexBuildsOnceAtUserPriority) {
    // The first call starts the build; the second finds it running and adds nothing. Priorities
    // are recorded as work is queued, which is why the list can be read before settle.
    store->refreshIfChanged();
    store->refreshIfChanged();
    EXPECT_EQ(world->priorities, std::vector<Priority>{Priority::userInitiated});
    settle();
    EXPECT_EQ(world->builds, 1);
}

TEST_F(StoreTest, OpenProfilesAreCheckedOnlyMoreThanTwoSecondsAfterTheLastCheck) {
    build();
    // Changed after the build has read the open profiles, so the store can learn of it only
    // through a later check.
    world->openNow = {{world->p[1], 1}};
    // Exactly 2 s after the build's own check is still too early; 2.001 s is enough.
    time = now + 2;
    store->refreshOpen();
    EXPECT_FALSE(store->checkingOpen());
    EXPECT_TRUE(world->jobs.empty());

    time = now + 2.001;
    store->refreshOpen();
    EXPECT_TRUE(store->checkingOpen());
    store->refreshOpen();   // one check at a time
    EXPECT_EQ(world->jobs.size(), 1u);
    settle();
    EXPECT_FALSE(store->checkingOpen());
    EXPECT_EQ(store->open(), world->openNow);
    EXPECT_EQ(store->openCheckedAt(), now + 2.001);
    EXPECT_EQ(world->openCalls, 2);
    // A check never reorders the profiles nor touches the index.
    EXPECT_EQ(world->builds, 1);
}

TEST_F(StoreTest, AnotherApplicationBecomingActiveIsRememberedAndChecksOpenProfiles) {
    build();
    // The second application carries this program's own identifier. Its activation must not
    // replace the remembered one, or a link sent later would be credited to this program.
    const Activation::App mail{QStringLiteral("com.example.mail"), "Mail", {}, 42};
    const Activation::App self{QStringLiteral("com.quorvel.brevanto"), "Brevanto", {}, 7};

    time = now + 1;   // within 2 s of the build's check
    Activation::setFrontmostForTesting(mail, true);
    settle();
    EXPECT_EQ(store->lastActive, mail);
    // The application is remembered although the check itself was skipped as too soon: the 2 s
    // limit holds back the check, not the memory.
    EXPECT_EQ(world->openCalls, 1);

    time = now + 5;
    Activation::setFrontmostForTesting(self, true);
    settle();
    EXPECT_EQ(store->lastActive, mail);
    // Coming to the front triggers a check for this application too, even though it is not
    // remembered.
    EXPECT_EQ(world->openCalls, 2);

    // Without an identifier on either side the application counts as this one.
    world->ownID.reset();
    time = now + 10;
    Activation::setFrontmostForTesting(Activation::App{std::nullopt, "script", {}, 9}, true);
    settle();
    EXPECT_EQ(store->lastActive, mail);
    EXPECT_EQ(world->openCalls, 3);
}

TEST_F(StoreTest, PageSearchTurnedOnDuringABuildBuildsAgainRightAfterIt) {
    store->refresh(0, Priority::utility);
    // The running build has already taken its switches, so it cannot gain pages any more. The
    // change is made good by a second build once the first has ended, and that one runs at user
    // priority because the user is waiting for the new setting.
    prefs->setPageSearch(true);
    settle();
    EXPECT_EQ(world->builtWithPages, (std::vector<bool>{false, true}));
    // Each build is followed by the desktop-app scan of its index.
    EXPECT_EQ(
        world->priorities,
        (std::vector<Priority>{Priority::utility, Priority::utility, Priority::userInitiated, Priority::utility}));
    EXPECT_TRUE(store->index()->hasPages());
}

TEST_F(StoreTest, PageSearchReactsOnlyToAChangedValue) {
    build();
    prefs->setPageSearch(false);   // the first value after the store was made always counts
    settle();
    EXPECT_EQ(world->builds, 1);
    prefs->setPageSearch(true);
    // Setting the same value again adds no build: two calls with true give one, and so does a
    // third after the build has finished.
    prefs->setPageSearch(true);
    settle();
    EXPECT_EQ(world->builds, 2);
    prefs->setPageSearch(true);
    settle();
    EXPECT_EQ(world->builds, 2);
}

TEST_F(StoreTest, ABuildStoresTheBrowserVersionsAndShowsTheBrokenBanner) {
    // The first part maps a browser to the version found, which the store saves in the
    // preferences; the second lists problems, whose text becomes the bold part of the banner.
    world->check = {{{"com.google.Chrome", "130.0"}}, {"Chrome moved its profiles after it updated to 130.0."}};
    build();
    EXPECT_EQ(prefs->browserVersions(), (TextMap{{"com.google.Chrome", "130.0"}}));
    ASSERT_TRUE(store->problem());
    EXPECT_EQ(store->problem()->bold, "Chrome moved its profiles after it updated to 130.0.");
    EXPECT_TRUE(store->problem()->broken);

    // The next build finds nothing wrong, and that alone takes the banner down.
    world->check.problems.clear();
    time += 1;
    store->refresh(0, Priority::utility);
    settle();
    EXPECT_FALSE(store->problem());
}

TEST_F(StoreTest, LoadingAnIndexInstallsItWithoutTouchingTheBuild) {
    world->openNow = {{world->p[0], 1}};
    store->waiting.push_back([](const IndexPtr&) {});
    // Made directly by the fake world, so the store has no part in building it. It covers Chrome
    // alone, hence three profiles and not four below.
    const IndexPtr index = world->build({world->chrome}, false, {});
    store->load(index);
    EXPECT_EQ(store->index(), index);
    EXPECT_EQ(store->open(), world->openNow);
    EXPECT_EQ(store->profiles().size(), 3u);
    // Loading neither serves the waiting work nor sets a stamp. Both belong to a real build, so
    // the waiting callers still get fresh data.
    EXPECT_EQ(store->waiting.size(), 1u);
    EXPECT_EQ(store->stamp(), Store::Stamp{});
    EXPECT_FALSE(store->building());
}

TEST_F(StoreTest, TheExtensionHostIsSetUpOnlyWhileBrowserLinksAreOn) {
    // A real folder under the test home, because the manifest is written to disk beside the
    // browser's data.
    const QString data = home.makeFolder("Library/Application Support/Google/Chrome");
    world->chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, data);
    world->chrome->setProfiles({{"Default", "Person 1", "", "", data + "/Default", {}, {}}});
    world->ownExecutable = home.program("Applications/Brevanto.app/Contents/MacOS/Brevanto");
    const QString manifest = data + "/NativeMessagingHosts/com.quorvel.brevanto.json";

    // Off before the build, so that a build on its own can be seen to leave the browser's folder
    // alone.
    prefs->setBrowserLinks(false);
    build();
    EXPECT_FALSE(QFile::exists(manifest));

    world->ownID.reset();   // a program outside a bundle sets nothing up
    prefs->setBrowserLinks(true);
    store->installExtensionHost();
    EXPECT_FALSE(QFile::exists(manifest));

    // The same call as before, now with an identifier: that is the one thing that differs between
    // no manifest and a manifest.
    world->ownID = "com.quorvel.brevanto";
    store->installExtensionHost();
    EXPECT_TRUE(QFile::exists(manifest));
    EXPECT_TRUE(logged.contains("route: extension host set up for Chrome")) << logged.join("\n").toStdString();
}

TEST_F(StoreTest, WhileBuildsFailOnlyTheNewestWaitingWorkIsKept) {
    world->failBuild = true;
    std::vector<size_t> served;
    // Two more than the list may hold, so that exactly two requests have to be dropped.
    const size_t asked = Store::waitingAtMost + 2;
    for (size_t each = 0; each < asked; ++each) {
        // The number is captured by value because the loop variable is gone when the work runs;
        // the results go by reference into the vector outside.
        store->waiting.push_back([&served, each](const IndexPtr&) { served.push_back(each); });
        store->refresh(0, Priority::userInitiated);
        settle();
    }
    EXPECT_EQ(store->waiting.size(), Store::waitingAtMost);
    // The list is trimmed after each failed round, not once at the end: the last two rounds each
    // go one over the limit and each log one dropped request.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const QString& line) {
                                return line
                                    == "route: requests waiting for the browsers' data: 1 dropped, the oldest first";
                            }),
              2);

    world->failBuild = false;
    build();
    ASSERT_EQ(served.size(), Store::waitingAtMost);
    // Requests 0 and 1 were the oldest and are gone. The rest, from 2 to the last one asked, are
    // served in the order they came.
    EXPECT_EQ(served.front(), 2u);
    EXPECT_EQ(served.back(), asked - 1);
}

TEST_F(StoreTest, TheOpenCountCountsListedProfilesOnly) {
    build();
    // Hiding takes a profile out of the count although it stays open: with 0 and 1 open and 1
    // hidden the count is 1.
    const struct {
        const char* name;
        std::vector<int> open;
        std::vector<int> hidden;
        int count;
    } cases[] = {
        {"none open", {}, {}, 0},
        {"two open", {0, 1}, {}, 2},
        {"an open profile hidden from the list", {0, 1}, {1}, 1},
        {"every profile open", {0, 1, 2, 3}, {}, 4},
    };
    for (const auto& c : cases) {
        OpenMap open;
        for (const int which : c.open)
            open.emplace(world->p[size_t(which)], 1);
        TextSet hidden;
        for (const int which : c.hidden)
            hidden.insert(world->p[size_t(which)]->key());
        prefs->setHiddenProfiles(hidden);
        // Lets whatever the new hidden list has queued run before the count is taken.
        queue.drain();
        store->setOpen(open);
        EXPECT_EQ(store->openCount(), c.count) << c.name;
    }
}
