#pragma once

#include "Interface/Setup/SetupModel.h"
#include "Ranking/Index.h"
#include "Store/StoreFixture.h"

#include <QSet>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

// Browsers and indexes made up for the setup's tests.
inline BrowserPtr setupBrowser(const QString& name, const QString& bundleID, Family family, const QStringList& profiles,
                               std::optional<qint64> container = std::nullopt) {
    BrowserPtr made = Browser::make(name, bundleID, "", family, "/x/" + name);
    std::vector<Browser::ProfileFields> fields;
    for (const QString& id : profiles)
        fields.push_back({id, id, "", "", "/x/" + name + "/" + id, std::nullopt, container});
    made->setProfiles(fields);
    return made;
}

inline std::shared_ptr<const Index> setupIndex(const std::vector<BrowserPtr>& browsers) {
    PerProfile<FactsPtr> facts;
    for (const BrowserPtr& each : browsers) {
        for (const ProfilePtr& one : each->profiles())
            facts.emplace(one, std::make_shared<Facts>());
    }
    return std::make_shared<const Index>(browsers, facts, 1.8e9, false, false, QList<TakenBack>{});
}

inline BrowserPtr chromeWith(const QStringList& profiles) {
    return setupBrowser("Chrome", "com.google.Chrome", Family::chromium, profiles);
}
inline BrowserPtr safariWith(const QStringList& profiles) {
    return setupBrowser("Safari", "com.apple.Safari", Family::safari, profiles);
}

// The system as the setup's tests set it: every answer a field, and background work that runs
// only when the test says.
struct FakeSetupSystem {
    bool diskAccess = false;
    bool isDefault = false;
    bool mayClick = false;
    QSet<QString> running;
    QSet<QString> allowed;     // browsers that allow Apple events
    QSet<QString> extension;   // profile keys that have the extension
    std::optional<bool> safari;
    int safariAsked = 0;
    SetupPages::Offers offers;   // this system's: none
    std::vector<QStringList> askedToScript;
    std::vector<std::pair<QString, QString>> opened;   // profile key, link
    std::deque<std::function<void()>> jobs;

    SetupModel::Facilities facilities() {
        SetupModel::Facilities made;
        made.diskAccess = [this] { return diskAccess; };
        made.isDefault = [this] { return isDefault; };
        made.mayClick = [this] { return mayClick; };
        made.runningApps = [this] { return running; };
        made.mayScript = [this](const QString& id) { return allowed.contains(id); };
        made.hasExtension = [this](const Profile& profile) { return extension.contains(profile.key()); };
        made.safariExtension = [this] {
            ++safariAsked;
            return safari;
        };
        made.offers = offers;
        made.background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
        made.askToScript = [this](const QStringList& bundleIDs) { askedToScript.push_back(bundleIDs); };
        made.open = [this](const ProfilePtr& profile, const QString& link) {
            opened.push_back({profile->key(), link});
        };
        return made;
    }

    void runJobs() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
    }
};

// A store over preferences in a temporary home and the fake system; the index is the test's.
class SetupTest : public StoreTest {
protected:
    void TearDown() override {
        system.jobs.clear();
        StoreTest::TearDown();
    }

    void install(const std::vector<BrowserPtr>& browsers) {
        store->load(setupIndex(browsers));
        settle();
    }
    std::unique_ptr<SetupModel> makeModel() {
        return std::make_unique<SetupModel>(*store, *prefs, system.facilities());
    }
    // The background work and what it hands to the main queue.
    void answer() {
        system.runJobs();
        queue.drain();
    }

    FakeSetupSystem system;
};
