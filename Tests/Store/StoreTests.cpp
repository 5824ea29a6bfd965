/*
 * Drives a store through its own setters and the preferences it listens to, then checks what it
 * announces, lists and selects. Setters such as setQuery act at once, while preference changes
 * reach the store through a queue, so those tests call settle() before they look. build() gives
 * the store its index; before that the profile list is empty and no profile is focused.
 */
#include "Store/StoreFixture.h"

namespace {

QStringList names(const Store::Profiles& profiles) {
    QStringList out;
    for (const ProfilePtr& profile : profiles)
        out << profile->name();
    return out;
}

}

TEST_F(StoreTest, AFreshStoreIsTheCurrentOneUntilItGoes) {
    EXPECT_EQ(Store::current(), store);
    EXPECT_TRUE(std::holds_alternative<Modes::Home>(store->mode()));
    EXPECT_FALSE(store->panelVisible);
    emit store->showPanel();   // nothing listens yet
    emit store->showToast(Choice{});

    auto second = Store::make(prefs, world);
    EXPECT_EQ(Store::current(), second);
    // The current store was the one made last. When it goes nothing steps back in, although the
    // fixture's store is still alive.
    second.reset();
    EXPECT_FALSE(Store::current());
}

TEST_F(StoreTest, TheFirstApplicationInFrontIsTheLastActiveOne) {
    const Activation::App front{QStringLiteral("com.example.mail"), "Mail", {}, 42};
    // The fixture's store already exists, so the front application is set first and another store
    // made after it, which starts with that application as lastActive.
    Activation::setFrontmostForTesting(front);
    EXPECT_EQ(Store::make(prefs, world)->lastActive, front);
}

TEST_F(StoreTest, ModesAreEqualByCaseAndLink) {
    EXPECT_EQ(Mode(Modes::Pick{"https://a.example/"}), Mode(Modes::Pick{"https://a.example/"}));
    EXPECT_NE(Mode(Modes::Pick{"https://a.example/"}), Mode(Modes::Pick{"https://b.example/"}));
    EXPECT_NE(Mode(Modes::Home{}), Mode(Modes::Search{}));
}

TEST_F(StoreTest, APublishedMemberAnnouncesItsChangeBeforeItsValue) {
    QStringList heard;
    QObject::connect(store.get(), &Store::willChange, [&] { heard << "will:" + store->query(); });
    QObject::connect(store.get(), &Store::queryChanged, [&](const QString& value) { heard << "now:" + value; });
    store->setQuery("abc");
    store->setQuery("abc");
    // The willChange handler reads query() and still gets the old value: empty on the first call,
    // abc on the second. The second call assigns an equal value and is announced all the same.
    EXPECT_EQ(heard, (QStringList{"will:", "now:abc", "will:abc", "now:abc"}));
}

TEST_F(StoreTest, OrderAndHiddenProfilesBeforeAnyIndexChangeNothing) {
    int changes = 0;
    QObject::connect(store.get(), &Store::selectionChanged, [&] { ++changes; });
    prefs->setProfileOrder(ProfileOrder::alphabetical);
    prefs->setHiddenProfiles({world->p[0]->key()});
    settle();
    EXPECT_TRUE(store->profiles().empty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(store->index());
}

TEST_F(StoreTest, HiddenProfilesAreLeftOutAndTheSelectionFollowsTheFocusedProfile) {
    prefs->setProfileOrder(ProfileOrder::alphabetical);
    build();
    EXPECT_EQ(names(store->profiles()), (QStringList{"Alpha", "Beta", "Default", "Gamma"}));

    store->setSelection(2);   // Default
    // Beta stands before Default, so hiding it moves Default from index 2 to 1, and the selection
    // moves along.
    prefs->setHiddenProfiles({world->p[1]->key()});
    settle();
    EXPECT_EQ(names(store->profiles()), (QStringList{"Alpha", "Default", "Gamma"}));
    EXPECT_EQ(store->selection(), 1);

    // The focused profile hidden: the selection stays where it was.
    prefs->setHiddenProfiles({world->p[3]->key()});
    settle();
    // The new set replaced the old one, so Beta is back and index 1 now means Beta.
    EXPECT_EQ(names(store->profiles()), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(store->selection(), 1);
}

TEST_F(StoreTest, EveryAssignmentOfTheOrderReordersOnce) {
    build();
    int reorders = 0;
    QObject::connect(store.get(), &Store::profilesChanged, [&] { ++reorders; });
    prefs->setProfileOrder(prefs->profileOrder());
    prefs->setHiddenProfiles(prefs->hiddenProfiles());
    EXPECT_EQ(reorders, 0);   // after the preference holds its value, on the main queue
    settle();
    EXPECT_EQ(reorders, 2);
}

TEST_F(StoreTest, TheFocusedProfileIsTheSelectedOneElseTheFirst) {
    EXPECT_FALSE(store->focused());
    prefs->setProfileOrder(ProfileOrder::alphabetical);
    build();
    const struct {
        int selection;
        const char* focused;
    } cases[] = {{0, "Alpha"}, {3, "Gamma"}, {4, "Alpha"}, {-1, "Alpha"}};
    // With four profiles 0 to 3 are valid; 4 and -1 lie just outside and fall back to the first,
    // Alpha.
    for (const auto& c : cases) {
        store->setSelection(c.selection);
        EXPECT_EQ(store->focused()->name(), c.focused) << c.selection;
    }
}

TEST_F(StoreTest, ACopiedLinkHasNoSourceApp) {
    store->setPickSource(QStringLiteral("clipboard"));
    EXPECT_FALSE(store->appSource());
    store->setPickSource(QStringLiteral("Mail"));
    EXPECT_EQ(store->appSource(), "Mail");
}

TEST_F(StoreTest, AReleasedStoreIgnoresTheReactionsStillQueued) {
    prefs->setProfileOrder(ProfileOrder::lastUsed);
    Activation::setFrontmostForTesting(Activation::App{QStringLiteral("com.example.mail"), "Mail", {}, 42}, true);
    const std::weak_ptr<Store> weak = store;
    store.reset();
    // Expires at once, so no queued reaction keeps the store alive.
    EXPECT_TRUE(weak.expired());
    settle();   // nothing to reach: the reactions hold the store weakly
}
