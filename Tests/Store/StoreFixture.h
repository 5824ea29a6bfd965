#pragma once

#include "Base/Sites.h"
#include "Platform/Activation.h"
#include "Platform/Clock.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Store/PrefsFixture.h"
#include "Store/Store.h"

#include <deque>

// The store's view of the world, made up: a fixed set of browsers whose facts the test writes,
// stamps the test sets, and background work that runs only when the test says.
struct FakeWorld : Store::World {
    BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
    BrowserPtr firefox = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, "/x/Firefox");
    std::vector<ProfilePtr> p;                            // Chrome's Alpha, Beta, Gamma, then Firefox's Default
    std::vector<BrowserPtr> installed{chrome, firefox};   // every installed browser, in the system's order
    PerProfile<FactsPtr> facts;
    Store::Stamp stampNow{100, 200};
    OpenMap openNow;
    BrowserCheck check;
    std::optional<QString> ownID = QStringLiteral("com.quorvel.brevanto");
    std::optional<QString> ownExecutable;
    bool failBuild = false;

    std::deque<std::function<void()>> jobs;
    std::vector<Store::Priority> priorities;
    int builds = 0;
    int openCalls = 0;
    std::vector<bool> builtWithPages;
    std::vector<std::pair<bool, bool>> listRefreshes;

    FakeWorld() {
        chrome->setProfiles({{"A", "Alpha", "", "", "/x/Chrome/A", {}, {}},
                             {"B", "Beta", "", "", "/x/Chrome/B", {}, {}},
                             {"C", "Gamma", "", "", "/x/Chrome/C", {}, {}}});
        firefox->setProfiles({{"/x/Firefox/d", "Default", "", "", "/x/Firefox/d", {}, {}}});
        p = chrome->profiles();
        p.push_back(firefox->profiles().front());
        for (const ProfilePtr& profile : p)
            facts.emplace(profile, std::make_shared<Facts>());
    }

    Facts& of(int which) { return *facts.at(p[size_t(which)]); }

    // count visits of a link in a profile, an hour apart, the newest an hour before at.
    void addVisits(int which, int count, const QString& url, double at, const QString& title = QString()) {
        for (int i = 0; i < count; ++i)
            of(which).visits.append(Visit{at - 3600 * (i + 1), url, hostOf(url).value_or(QString()), VisitKind::link});
        if (!title.isEmpty())
            of(which).titles.insert(url, title);
    }

    // Lets the background work and what it hands to the main queue run.
    void settle(MainQueue::ManualQueue& queue) {
        for (int round = 0; round < 10 && (!jobs.empty() || queue.pending() > 0); ++round) {
            runJobs();
            queue.drain();
        }
    }

    void background(Store::Priority priority, std::function<void()> work) override {
        priorities.push_back(priority);
        jobs.push_back(std::move(work));
    }
    std::vector<BrowserPtr> discover() override { return {chrome, firefox}; }
    std::vector<BrowserPtr> installedBrowsers() override { return installed; }
    Store::Stamp stamps(const std::vector<BrowserPtr>&) override { return stampNow; }
    IndexPtr build(const std::vector<BrowserPtr>& browsers, bool pages, const QList<TakenBack>& takenBack) override {
        ++builds;
        builtWithPages.push_back(pages);
        if (failBuild)
            throw std::runtime_error("no memory left");
        PerProfile<FactsPtr> copies;
        for (const auto& [profile, each] : facts)
            copies.emplace(profile, std::make_shared<Facts>(*each));
        return std::make_shared<const Index>(browsers, copies, Clock::now(), false, pages, takenBack);
    }
    OpenMap openProfiles(const std::vector<BrowserPtr>&) override {
        ++openCalls;
        return openNow;
    }
    BrowserCheck checkBrowsers(const std::vector<BrowserPtr>&, const QHash<QString, QString>&) override {
        return check;
    }
    void refreshLists(bool cleanRules, bool shortLinks) override { listRefreshes.emplace_back(cleanRules, shortLinks); }
    std::optional<QString> bundleIdentifier() override { return ownID; }
    std::optional<QString> executable() override { return ownExecutable; }

    void runJobs() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

// The fake world with every open recorded; an open completes only when the test calls its
// completion, and no tab is ever found to switch to.
struct OpeningWorld : FakeWorld {
    struct Opening {
        ProfilePtr profile;
        std::optional<QString> url;
        bool privately = false;
        Opener::Completion completion;
    };
    std::vector<Opening> openings;

    void open(const ProfilePtr& profile, const std::optional<QString>& url, bool privately,
              Opener::Completion completion) override {
        openings.push_back({profile, url, privately, std::move(completion)});
    }
    bool switchToTab(const Profile&, const QString&) override { return false; }
};

// A store over preferences in a temporary home, on the manual main queue, with the fake world and
// a clock the test moves.
class StoreTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        Clock::setForTesting([this] { return time; }, [](double) { return 0.0; });
        Log::setSinkForTesting([this](Log::Level, const QString& category, const QString& message) {
            logged.append(category + ": " + message);
        });
        prefs = std::make_shared<Prefs>(defaults());
        store = Store::make(prefs, world);
    }
    void TearDown() override {
        store.reset();
        Log::setSinkForTesting();
        Activation::setFrontmostForTesting();
        PrefsTest::TearDown();
    }

    // Lets the background work and what it hands to the main queue run.
    void settle() { world->settle(queue); }
    // A first index, built and installed now.
    void build() {
        store->refresh(0, Store::Priority::userInitiated);
        settle();
    }

    double time = now;
    MainQueue::ManualQueue queue;
    std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<Store> store;
    QStringList logged;
};
