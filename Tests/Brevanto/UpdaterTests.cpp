/*
 * Checks when Updater creates its controller and what it passes on to it. Each test hands it two
 * functions, one that returns the bundle's entries and one that makes the controller. The fake
 * framework counts its calls in a Started and leaves a pointer there, through which a test sees
 * what reached the controller. Started must outlive the updater, as the framework holds a
 * reference to it.
 */
#include "Brevanto/Updater.h"

#include <gtest/gtest.h>

namespace {

// Stands for an update framework, which this platform lacks.
struct FakeController : Updater::Controller {
    // Starts as true, so a false from the updater before any change shows that no controller was
    // asked.
    bool automatic = true;
    int checks = 0;
    bool checksAutomatically() const override { return automatic; }
    void setChecksAutomatically(bool on) override { automatic = on; }
    void checkNow() override { ++checks; }
};

// The pointer doesn't own the controller: it is valid only as long as the receiver of the
// unique_ptr keeps it.
struct Started {
    int count = 0;
    FakeController* last = nullptr;
};

Updater::Framework fakeFramework(Started& started) {
    return [&started](const QString&, const QString&) {
        ++started.count;
        auto controller = std::make_unique<FakeController>();
        started.last = controller.get();
        return controller;
    };
}

// An invalid QVariant leaves the entry out altogether, which differs from an entry of the wrong
// type. The identifier is there in both cases, so the map is never empty.
QVariantMap bundleInfo(const QVariant& feed, const QVariant& key) {
    QVariantMap info{{"CFBundleIdentifier", "com.quorvel.brevanto"}};
    if (feed.isValid())
        info.insert(Updater::feedKey, feed);
    if (key.isValid())
        info.insert(Updater::publicKeyKey, key);
    return info;
}

}

TEST(Updater, StartsOnlyWithBothEntriesAsText) {
    const QVariant none;
    const struct {
        std::optional<QVariantMap> info;
        bool starts;
    } cases[] = {
        {std::nullopt, false},
        {bundleInfo(none, none), false},
        {bundleInfo("https://updates.example/feed.xml", none), false},
        {bundleInfo(none, "a2V5"), false},
        {bundleInfo("https://updates.example/feed.xml", QByteArray("a2V5")), false},
        {bundleInfo(42, "a2V5"), false},
        {bundleInfo("https://updates.example/feed.xml", "a2V5"), true},
    };
    // Both entries must be strings: the key as a QByteArray with the same characters, or 42 as the
    // feed, prevents the start just as a lacking entry does.
    for (const auto& c : cases) {
        Started started;
        Updater updater([&] { return c.info; }, fakeFramework(started));
        // A check asked for before the start is dropped, not kept for later: the controller counts
        // 1 at the end, from the call after start().
        updater.checkNow();
        updater.start();
        EXPECT_EQ(updater.running(), c.starts);
        EXPECT_EQ(started.count, c.starts ? 1 : 0);
        EXPECT_EQ(updater.checksAutomatically(), c.starts);
        updater.checkNow();
        if (started.last) {
            EXPECT_EQ(started.last->checks, 1);
        }
    }
}

TEST(Updater, StartsOnceAndPassesTheControlsOn) {
    Started started;
    Updater updater([] { return bundleInfo("https://updates.example/feed.xml", "a2V5"); }, fakeFramework(started));
    int announced = 0;
    QObject::connect(&updater, &Updater::aboutToChange, [&] { ++announced; });
    updater.start();
    FakeController* first = started.last;
    updater.start();
    EXPECT_EQ(started.count, 1);
    EXPECT_EQ(started.last, first);
    updater.setChecksAutomatically(false);
    EXPECT_FALSE(first->automatic);
    EXPECT_FALSE(updater.checksAutomatically());
    // One announcement belongs to the start that made the controller and one to the switch; the
    // repeated start adds none.
    EXPECT_EQ(announced, 2);
}

TEST(Updater, WithoutAFrameworkStaysNotRunning) {
    Updater updater([] { return bundleInfo("https://updates.example/feed.xml", "a2V5"); }, {});
    int announced = 0;
    QObject::connect(&updater, &Updater::aboutToChange, [&] { ++announced; });
    updater.start();
    EXPECT_FALSE(updater.running());
    EXPECT_FALSE(updater.checksAutomatically());
    // The switch still announces, so the settings row reads the value back.
    updater.setChecksAutomatically(true);
    EXPECT_FALSE(updater.checksAutomatically());
    // The count of 1 comes from the switch, so a start that makes no controller announces nothing.
    EXPECT_EQ(announced, 1);

    Updater::shared().start();
    EXPECT_FALSE(Updater::shared().running());
    // The tests run outside any bundle.
    EXPECT_EQ(Updater::version(), "dev");
}
