#pragma once

// The panel's root view over a store on a fake world of five hand-made profiles, shown in a window
// of its own, with the keyboard and animations under the test's control.

#include "Base/Sites.h"
#include "Interface/Controls/Keyboard.h"
#include "Interface/Panel/ContentView.h"
#include "Store/StoreFixture.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QQuickItem>
#include <QTest>

// Animations advance only when the test steps them.
class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    void step(qint64 milliseconds) {
        elapsed_ += milliseconds;
        advance();
    }
    qint64 elapsed() const override { return elapsed_; }

private:
    qint64 elapsed_ = 0;
};

// Chrome's Work, Home, Side and Club, and Firefox's Default.
struct PanelWorld : OpeningWorld {
    PanelWorld() {
        facts.clear();
        p.clear();
        chrome->setProfiles({{"A", "Work", "", "", "/x/Chrome/A", 0x2A6FDB, {}},
                             {"B", "Home", "", "", "/x/Chrome/B", 0xD2452F, {}},
                             {"C", "Side", "", "", "/x/Chrome/C", {}, {}},
                             {"D", "Club", "", "", "/x/Chrome/D", {}, {}}});
        p = chrome->profiles();
        p.push_back(firefox->profiles().front());
        for (const ProfilePtr& profile : p)
            facts.emplace(profile, std::make_shared<Facts>());
    }
};

class PanelTest : public PrefsTest {
protected:
    void SetUp() override {
        PrefsTest::SetUp();
        Clock::setForTesting([this] { return time; }, [](double) { return 0.0; });
        Log::setSinkForTesting([](Log::Level, const QString&, const QString&) {});
        prefs = std::make_shared<Prefs>(defaults());
        store = Store::make(prefs, world);
        store->testClipboard = std::optional<QString>();
        QObject::connect(store.get(), &Store::showToast, store.get(), [this](const Choice&) { ++toasts; });
        window.setColor(Scene::behind);
    }
    void TearDown() override {
        delete view;   // items before their window
        view = nullptr;
        store.reset();
        Keyboard::setShiftHeldForTesting();
        Log::setSinkForTesting();
        PrefsTest::TearDown();
    }

    // Visits of a link in a profile, the newest an hour ago.
    void visits(int which, int count, const QString& url, const QString& title = QString()) {
        world->addVisits(which, count, url, now, title);
    }
    // github.com in all five profiles, used less from first to last; gitlab.com in the first
    // three; with page search on, eight pages titled with "github" in Work.
    void fiveProfiles() {
        prefs->setPageSearch(true);
        for (int which = 0; which < 5; ++which)
            visits(which, 10 - 2 * which, "https://github.com/");
        for (int which = 0; which < 3; ++which)
            visits(which, 6 - which, "https://gitlab.com/");
        for (int page = 0; page < 8; ++page)
            visits(0, 1, QStringLiteral("https://notes.example/%1").arg(page),
                   QStringLiteral("github notes %1").arg(page));
    }
    void settle() { world->settle(queue); }
    void build() {
        store->refresh(0, Store::Priority::userInitiated);
        settle();
        ASSERT_TRUE(store->index());
    }

    // The root view in its window, sized as it asks, holding the keyboard.
    void show(ContentView::Hooks hooks = {}) {
        view = ContentView::make(
            engine, store, prefs, [this] { ++dismissed; }, [this] { ++settingsShown; }, std::move(hooks));
        view->setParentItem(window.contentItem());
        window.show();
        window.requestActivate();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        frame();
    }
    // The texts shown inside an item, in drawing order, hidden ones left out.
    static QStringList texts(QQuickItem* from) {
        QStringList found;
        if (!from || !from->isVisible())
            return found;
        if (from->inherits("QQuickText"))
            found.append(from->property("text").toString());
        for (QQuickItem* child : from->childItems())
            found += texts(child);
        return found;
    }
    // The view sized to what it asks for, laid out and drawn.
    void frame() {
        const QSize size(qRound(view->implicitWidth()), qRound(view->implicitHeight()));
        view->setSize(size);
        window.resize(size);
        QCoreApplication::processEvents();
        (void)window.grabWindow();
    }

    // The first item of that name in the view as it is now, depth first; null when there is none.
    QQuickItem* item(const char* name) const { return view ? named(view, QString::fromUtf8(name)) : nullptr; }
    static QQuickItem* named(QQuickItem* from, const QString& name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = named(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem* field() const { return item("field"); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&window, key, modifiers);
        frame();
    }
    void type(const char* text) {
        for (const char* at = text; *at; ++at)
            QTest::keyClick(&window, *at);
        frame();
    }
    bool shows(const char* name) const {
        const QQuickItem* found = item(name);
        return found && found->isVisible();
    }

    double time = now;
    MainQueue::ManualQueue queue;
    std::shared_ptr<PanelWorld> world = std::make_shared<PanelWorld>();
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<Store> store;
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* view = nullptr;
    SteppedAnimations animations;
    int dismissed = 0;
    int settingsShown = 0;
    int toasts = 0;
};
