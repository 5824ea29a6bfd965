#pragma once

#include "BrowserData/SimulationSwitch.h"
#include "Diagnostics/Crash.h"
#include "Diagnostics/Timing.h"
#include "Platform/GlobalKeys.h"
#include "Platform/SearchIndex.h"
#include "Platform/WindowOrder.h"
#include "Shell/AppDelegate.h"
#include "Shell/Spotlight.h"
#include "Store/PrefsKeys.h"
#include "Store/StoreFixture.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The delegate's test fixture, shared by the tests of its parts.

// Every registration the delegate asks for.
struct RecordingKeys : GlobalKeys::System {
    struct Added {
        quint32 code;
        quint32 mods;
        bool operator==(const Added&) const = default;
    };
    std::vector<Added> added;
    std::vector<quint32> ids;
    GlobalKeys::Pressed pressed;
    bool add(quint32, quint32 id, quint32 keyCode, quint32 modifiers) override {
        added.push_back({keyCode, modifiers});
        ids.push_back(id);
        return true;
    }
    void remove(quint32) override {}
    void setPressed(GlobalKeys::Pressed handler) override { pressed = std::move(handler); }
};

// The store's fake world, with the senders whose process chains routing asked for.
struct DelegateWorld : OpeningWorld {
    DelegateWorld() { safariBrowser->setProfiles({{"Personal", "Personal", "", "", "/x/Safari", {}, {}}}); }
    // Whether discovery finds Safari besides Chrome and Firefox.
    bool safari = false;
    BrowserPtr safariBrowser =
        Browser::make("Safari", "com.apple.Safari", "/Applications/Safari.app", Family::safari, "/x/Safari");
    std::vector<BrowserPtr> discover() override {
        std::vector<BrowserPtr> found = OpeningWorld::discover();
        if (safari)
            found.push_back(safariBrowser);
        return found;
    }
    QList<qint32> asked;
    QList<qint32> lineage(qint32 pid) override {
        asked << pid;
        return {};
    }
};

// A settings or setup window that only says what was done to it.
struct FakeWindow : AppDelegate::Window {
    QString start;
    bool visible = false;
    int presented = 0;
    bool closed = false;
    std::function<void(bool)> ended;
    std::function<void(AppDelegate::Window*)> onClosed;
    std::optional<qint64> id;   // its number in the window list
    QStringList done;           // "out", "front"
    bool isVisible() const override { return visible; }
    std::optional<qint64> number() const override { return id; }
    void orderOut() override {
        visible = false;
        done << "out";
    }
    void orderFront() override {
        visible = true;
        done << "front";
    }
    void place(std::optional<QRect>) override {}
    void present() override {
        ++presented;
        visible = true;
    }
    void close() override {
        closed = true;
        visible = false;
        if (onClosed)
            onClosed(this);
    }
};

// The windows on screen as the test sets them, and every window moved below another.
struct RecordingOrder : WindowOrder::System {
    std::vector<WindowOrder::ScreenWindow> screen;
    QStringList moves;   // "window below sibling"
    std::vector<WindowOrder::ScreenWindow> onScreen() override { return screen; }
    void orderBelow(qint64 window, qint64 sibling) override {
        moves << QString::number(window) + " below " + QString::number(sibling);
    }
};

// The delegate over the fake world, in a temporary home, on the manual main queue and a clock
// the test moves; hot keys, the system's search and the update start are recorded.
class DelegateTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        Clock::setForTesting([this] { return time; }, [](double) { return 0.0; });
        Log::setSinkForTesting([](Log::Level, const QString&, const QString&) {});
        Crash::setFolderForTesting(home.path() + "/Library/Logs/Brevanto");
        Timing::setForTesting(false);
        GlobalKeys::setForTesting(keys);
        WindowOrder::setSystem(order);
        SearchIndex::setForTesting(search);
        Spotlight::resetForTesting();
        set(PrefsKeys::firstRunDone, true);
        set(PrefsKeys::rules,
            QVariantMap{{"example.com", "com.google.Chrome|B"}, {"other.example", "com.google.Chrome|C"}});
    }
    void TearDown() override {
        delegate.reset();
        // Windows the delegate let go of go with their deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Work and openings left waiting hold the store, which holds the world.
        world->jobs.clear();
        world->openings.clear();
        queue.drain();
        Simulation::setRoot(std::nullopt);
        SearchIndex::setForTesting();
        GlobalKeys::setForTesting();
        WindowOrder::setSystem();
        Timing::setForTesting();
        Log::setSinkForTesting();
        PrefsTest::TearDown();
    }

    static AppDelegate::Options crashedLastTime() {
        AppDelegate::Options options;
        options.crashedLastTime = true;
        return options;
    }
    void set(const QString& key, const QVariant& value) { ASSERT_TRUE(defaults()->set(key, value)); }

    void launch(AppDelegate::Options options = {}) {
        options.world = world;
        options.startUpdates = [this] { ++updates; };
        if (!options.active)
            options.active = [this] { return active; };
        if (!options.buttonPressed)
            options.buttonPressed = [this] { return pressed; };
        delegate = std::make_unique<AppDelegate>(std::move(options));
        delegate->applicationDidFinishLaunching();
    }
    // Lets the background work and what it hands to the main queue run.
    void settle() { world->settle(queue); }
    Store& store() { return delegate->store(); }
    QStringList opened() const {
        QStringList links;
        for (const auto& opening : world->openings)
            links << opening.profile->name() + " " + opening.url.value_or("(window)");
        return links;
    }
    QString pending() const {
        QFile file(Crash::pendingFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    double time = now;
    MainQueue::ManualQueue queue;
    std::shared_ptr<DelegateWorld> world = std::make_shared<DelegateWorld>();
    std::shared_ptr<RecordingKeys> keys = std::make_shared<RecordingKeys>();
    std::shared_ptr<SearchIndex::Recording> search = std::make_shared<SearchIndex::Recording>();
    std::shared_ptr<RecordingOrder> order = std::make_shared<RecordingOrder>();
    bool active = false;    // whether the application is active
    bool pressed = false;   // whether a mouse button is down
    int updates = 0;
    std::unique_ptr<AppDelegate> delegate;
};
