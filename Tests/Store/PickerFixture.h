#pragma once

#include "Base/Sites.h"
#include "Store/StoreFixture.h"

#include <gtest/gtest.h>

// The world with the opener and the browser tabs made up: opens are recorded, tabs and session
// holders are what the test says.
struct TabWorld : FakeWorld {
    std::vector<std::pair<ProfilePtr, std::optional<QString>>> openings;
    std::vector<Opener::TabRef> closed;
    std::optional<Opener::TabRef> front;    // the front tab of any browser asked
    std::optional<Opener::TabRef> opened;   // the tab an open made, for any profile
    std::vector<ProfilePtr> holders;        // profiles whose session holds every link
    Opener::ScriptPermission permission = Opener::ScriptPermission::allowed;

    void open(const ProfilePtr& profile, const std::optional<QString>& url, bool, Opener::Completion) override {
        openings.emplace_back(profile, url);
    }
    bool switchToTab(const Profile&, const QString&) override { return false; }
    bool closeTab(const QString&, const Opener::TabRef& tab) override {
        closed.push_back(tab);
        return true;
    }
    std::optional<Opener::TabRef> frontTab(const QString&) override { return front; }
    std::optional<Opener::TabRef> openedTab(const Profile&, const QString&) override { return opened; }
    bool inSession(const Profile& profile, const QString&) override {
        return std::any_of(holders.begin(), holders.end(),
                           [&](const ProfilePtr& each) { return each.get() == &profile; });
    }
    Opener::ScriptPermission scriptPermission(const QString&) override { return permission; }
};

// A store over the tab world, with the panel and the beep counted.
class PickerTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        store.reset();
        world = tabs;
        store = Store::make(prefs, world);
        QObject::connect(store.get(), &Store::showPanel, store.get(), [this] { ++panels; });
        QObject::connect(store.get(), &Store::beep, store.get(), [this] { ++beeps; });
    }

    // Visits of link's site in a profile of the fake world (0-2 Chrome, 3 Firefox).
    void visits(int which, int count, const QString& url) {
        for (int i = 0; i < count; ++i)
            world->of(which).visits.append(
                Visit{now - 3600 * (i + 1), url, hostOf(url).value_or(QString()), VisitKind::link});
    }
    // The picker's rows as indices into the fake world's profiles.
    std::vector<int> rows() const {
        std::vector<int> order;
        for (const Choice& choice : store->choices()) {
            const auto at = std::find(world->p.begin(), world->p.end(), choice.profile);
            order.push_back(int(at - world->p.begin()));
        }
        return order;
    }
    std::optional<QString> picking() const {
        if (const auto* pick = std::get_if<Modes::Pick>(&store->mode()))
            return pick->url;
        return std::nullopt;
    }
    // The row of the picker for profile which.
    Choice row(int which) const {
        for (const Choice& choice : store->choices()) {
            if (choice.profile == world->p[size_t(which)])
                return choice;
        }
        ADD_FAILURE() << "no row for profile " << which;
        return {};
    }

    std::shared_ptr<TabWorld> tabs = std::make_shared<TabWorld>();
    int panels = 0;
    int beeps = 0;
};
