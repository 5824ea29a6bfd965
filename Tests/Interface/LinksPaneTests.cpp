/*
 * Loads the links settings pane into a real QML window and checks what its accessibility tree, its
 * model and the stored preferences say. The fixture takes the place of the outside world:
 * background work collects in a deque, answers for the main thread wait in a manual queue, and
 * running browsers, permissions and the Safari request come from fixture fields. A test sets those
 * fields, loads the pane or refreshes it, and reads the window. Settling runs the collected jobs
 * first and drains the queue second, because the jobs' answers arrive through that queue. Tests
 * that care about half-finished work trigger a refresh themselves and settle later.
 */
#include "Bridge/BrowserExtension.h"
#include "DesktopApps/DesktopApps.h"
#include "Interface/Controls/A11y.h"
#include "Interface/Settings/LinksModel.h"
#include "Interface/Settings/SettingsModel.h"
#include "Interface/Setup/ChoicesModel.h"
#include "Platform/AppleEventsPermission.h"
#include "Platform/MainQueue.h"
#include "Ranking/Index.h"
#include "Store/PrefsFixture.h"
#include "Store/SystemState.h"
#include "Support/Accessibility.h"
#include "Support/QmlScene.h"

#include <QAccessibleInterface>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <deque>

namespace {

// The default-browser test expects this id, followed by ".desktop", in mimeapps.list, so the two
// must change together.
const QString ours = "com.quorvel.brevanto";

// Chrome's Alpha, Beta and Gamma, Brave's Default, and, when asked, a Safari with two profiles.
std::shared_ptr<const Index> makeIndex(bool safari) {
    BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
    BrowserPtr brave = Browser::make("Brave", "com.brave.Browser", "", Family::chromium, "/x/Brave");
    BrowserPtr apple = Browser::make("Safari", "com.apple.Safari", "", Family::safari, "/x/Safari");
    // The order matters: tests reach Alpha as profiles()[0] and Beta as profiles()[1].
    chrome->setProfiles({{"A", "Alpha", "", "", "/x/Chrome/A", {}, {}},
                         {"B", "Beta", "", "", "/x/Chrome/B", {}, {}},
                         {"C", "Gamma", "", "", "/x/Chrome/C", {}, {}}});
    brave->setProfiles({{"D", "Default", "", "", "/x/Brave/D", {}, {}}});
    apple->setProfiles({{"", "Personal", "", "", "/x/Safari", {}, {}}, {"W", "Work", "", "", "/x/Safari/W", {}, {}}});
    std::vector<BrowserPtr> browsers{chrome, brave};
    // Safari goes last, so the positions of the Chromium profiles are the same with and without
    // it.
    if (safari)
        browsers.push_back(apple);
    PerProfile<FactsPtr> facts;
    // Walks the chosen list, not the three browsers made above, so Safari's profiles get facts
    // only when Safari is in the index.
    for (const BrowserPtr& browser : browsers) {
        for (const ProfilePtr& profile : browser->profiles())
            facts.emplace(profile, std::make_shared<Facts>());
    }
    return std::make_shared<const Index>(browsers, facts, 1.8e9, false, false, QList<TakenBack>{});
}

// The shown elements of the window as "role name", and the element named exactly so.
QStringList shown(QQuickWindow& window) {
    QStringList result;
    for (const A11y::Item& item : A11y::items(&window))
        result << item.role + " " + item.name;
    return result;
}

std::optional<A11y::Item> element(QQuickWindow& window, const QString& name) {
    for (const A11y::Item& item : A11y::items(&window)) {
        // A plain label with the same text is passed over because its role is not actionable. If
        // several controls share the name, the first one in the walk wins.
        if (item.name == name && A11y::actionable().contains(item.role))
            return item;
    }
    return std::nullopt;
}

}

class LinksPaneTest : public PrefsTest {
protected:
    // The base fixture goes first, then the preferences, then the settings model that is built on
    // them. The probes start with scripting off; a test that wants it on calls useProbes(true)
    // before load.
    void SetUp() override {
        PrefsTest::SetUp();
        program = home.program("Applications/Brevanto.app/Contents/MacOS/Brevanto");
        SystemState::setForTesting(std::make_shared<SystemState::Desktop>(ours, program));
        prefs = std::make_shared<Prefs>(defaults());
        // The index is fetched through a callback and not handed over once, so a test may assign a
        // new index after SetUp and the model still reads the current one.
        settings = std::make_unique<SettingsModel>([this] { return index; }, *prefs);
        // Answers by browser id, and an id without an entry counts as not running. Only calls that
        // may prompt the user are logged in asked, so silent permission checks during a refresh
        // leave it untouched.
        AppleEventsPermission::setForTesting([this](const QString& id, bool askUser) {
            // Permission requests can arrive on pool threads, so the log and the lookup are
            // guarded. Tests read asked after waiting for the pool.
            QMutexLocker lock(&mutex);
            if (askUser)
                asked << id;
            return answers.value(id, AppleEventsPermission::targetNotRunning);
        });
        useProbes(false);
    }
    void TearDown() override {
        // Workers may still be inside the permission override, which uses this fixture's mutex and
        // lists. They have to finish before the overrides are removed and the fixture goes away.
        QThreadPool::globalInstance()->waitForDone();
        AppleEventsPermission::setForTesting();
        LinksModel::setProbesForTesting();
        SystemState::setForTesting();
        PrefsTest::TearDown();
    }

    // The lambdas read the fixture's fields when they are called, so a test changes running or has
    // and refreshes without installing probes again. The scripting flag is copied, so changing it
    // takes another call.
    void useProbes(bool scripting) {
        LinksModel::Probes probes;
        // Work is stored, not run, which lets a test look at the pane while a refresh is still
        // under way.
        probes.background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
        probes.running = [this] { return running; };
        probes.has = [this](const Profile& profile) { return has.contains(profile.key()); };
        // Counts the request and keeps its callback without calling it. The test decides when
        // Safari answers, and with what; a later request replaces the stored callback.
        probes.safari = [this](const QStringList&, bool, std::function<void(bool)> answer) {
            ++safariAsks;
            safariAnswer = std::move(answer);
        };
        probes.open = [this](const ProfilePtr& profile, const QString& url) { opened << profile->key() + " " + url; };
        probes.scripting = scripting;
        LinksModel::setProbesForTesting(probes);
    }

    // Returns with the first refresh finished, so index, has and the probes must be set beforehand
    // if that refresh is to see them. The part argument picks which tab of the pane is built.
    void load(const QString& part = "links") {
        scene.window.resize(592, 1800);
        scene.load(QString(R"(Flickable { width: 592; height: 1800; contentHeight: pane.implicitHeight
            LinksPane { id: pane; objectName: "pane"; width: 592; part: "%1" } })")
                       .arg(part));
        scene.find("pane")->setProperty("settings", QVariant::fromValue(settings.get()));
        scene.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        QCoreApplication::processEvents();   // the first refresh
        settle();
    }
    // Runs the refresh's work and hands its answer back.
    void settle() {
        // Each job is moved out and popped before it runs, and the deque is checked again
        // afterwards, so a job may add another one.
        while (!jobs.empty()) {
            auto work = std::move(jobs.front());
            jobs.pop_front();
            work();
        }
        // Must come after the jobs: drained earlier, the queue would not yet hold their answers
        // and the pane would keep its old state.
        queue.drain();
    }
    void refresh() {
        QMetaObject::invokeMethod(scene.find("pane")->findChild<LinksModel*>(), "refresh");
        settle();
    }
    // Needs a loaded pane. Once a test has deleted scene.root there is nothing to find, so it must
    // not be called any more.
    LinksModel& model() { return *scene.find("pane")->findChild<LinksModel*>(); }
    // Compares whole entries such as "AXStaticText On", so part of a sentence counts as zero.
    int count(const QString& entry) { return int(shown(scene.window).count(entry)); }
    bool enabled(const QString& name) {
        const auto item = element(scene.window, name);
        // A missing control and a disabled one both give false. A test that means "shown but
        // disabled" therefore checks element() as well.
        return item && qobject_cast<QQuickItem*>(item->object->object())->isEnabled();
    }

    MainQueue::ManualQueue queue;
    QString program;
    std::shared_ptr<const Index> index = makeIndex(false);
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> settings;
    std::deque<std::function<void()>> jobs;
    QSet<QString> running;
    QSet<QString> has;
    int safariAsks = 0;
    std::function<void(bool)> safariAnswer;
    QStringList opened;
    QMutex mutex;
    QStringList asked;
    QHash<QString, int> answers;
    // Declared last and so destroyed first, while the settings, preferences and queue that the
    // pane works with still exist.
    Scene scene;
};

TEST_F(LinksPaneTest, ScriptRowsSayNotAvailableAndEveryControlIsNamed) {
    load();
    EXPECT_EQ(count("AXStaticText Not available on Linux."), 4);   // move tab, control, open tab, window
    EXPECT_FALSE(element(scene.window, "Allow"));
    EXPECT_FALSE(element(scene.window, "Ask Again"));
    // Switching tabs shows as it does in setup: off, disabled, with the note.
    prefs->setReuseTabs(true);
    std::optional<A11y::Item> tabs;
    for (const A11y::Item& each : A11y::items(&scene.window)) {
        if (each.role == "AXCheckBox" && each.name == "Switch to an open tab")
            tabs = each;
    }
    ASSERT_TRUE(tabs);
    EXPECT_FALSE(tabs->enabled);
    EXPECT_FALSE(tabs->checked);
    EXPECT_EQ(tabs->help, "Not available on Linux.");
    // Holds if the press is refused, and also if it is accepted but leaves the preference on. What
    // must not happen is that pressing an unavailable switch clears the stored choice.
    EXPECT_FALSE(A11y::press(u"Switch to an open tab", &scene.window) && !prefs->reuseTabs());
    EXPECT_TRUE(prefs->reuseTabs());
    EXPECT_EQ(count("AXStaticText No apps yet"), 1);
    EXPECT_EQ(count("AXStaticText Safari"), 0);

    QStringList named;
    for (const A11y::Item& item : A11y::items(&scene.window)) {
        if (A11y::actionable().contains(item.role))
            named << item.name;
    }
    // The fifth entry is compared with itself, so its name is left open while its place is not:
    // the list must still have nine controls, with the other eight in this order.
    EXPECT_EQ(named,
              QStringList({"Set as Default", "Route links to the right profile", "Say where each link went",
                           "Hold Shift to choose the profile", named.value(4), "Switch to an open tab",
                           "Remove tracking from links", "Expand short links", "Look up apps for your sites"}));
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
}

TEST_F(LinksPaneTest, LearnedAppsShowWithANamedSwitch) {
    // Reports any app id as installed, so the row does not depend on what the test machine has. It
    // is set before load, because the first refresh runs there, and cleared straight after.
    DesktopApps::setLocate([](const QString& id) { return std::optional<QString>("/Applications/" + id); });
    AppLink link;
    link.app = "us.zoom.xos";
    link.appName = "Zoom";
    link.host = "zoom.us";
    prefs->setAppLinks({link});
    load();
    DesktopApps::setLocate({});
    EXPECT_EQ(count("AXStaticText No apps yet"), 0);
    EXPECT_EQ(count("AXStaticText Links like zoom.us open in Zoom."), 1);
    EXPECT_TRUE(element(scene.window, "Open Zoom links in the app"));
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
}

TEST_F(LinksPaneTest, ControlChromeFollowsThePermissionsOfRunningBrowsers) {
    // Replaces the probes from SetUp, and has to precede load so that the pane is built with
    // scripting available.
    useProbes(true);
    load();
    // None running: "Allow" is there but disabled.
    EXPECT_TRUE(element(scene.window, "Allow"));
    EXPECT_FALSE(enabled("Allow"));
    EXPECT_EQ(count("AXStaticText Not available on Linux."), 1);   // only window control is missing

    running = {"com.google.Chrome", "com.brave.Browser"};
    // The value 1 is neither allowed nor refusedByUser. With one browser allowed and the other in
    // this state, "Allow" can be pressed and "Ask Again" stays away.
    answers = {{"com.google.Chrome", AppleEventsPermission::allowed}, {"com.brave.Browser", 1}};
    refresh();
    EXPECT_EQ(model().runningChromium(), QStringList({"com.google.Chrome", "com.brave.Browser"}));
    EXPECT_TRUE(enabled("Allow"));
    EXPECT_FALSE(element(scene.window, "Ask Again"));

    // One refusal outweighs the other browser's permission: "Ask Again" takes the place of
    // "Allow".
    answers["com.brave.Browser"] = AppleEventsPermission::refusedByUser;
    refresh();
    EXPECT_TRUE(element(scene.window, "Ask Again"));
    EXPECT_FALSE(element(scene.window, "Allow"));

    answers["com.brave.Browser"] = AppleEventsPermission::allowed;
    refresh();
    EXPECT_FALSE(element(scene.window, "Ask Again"));
    EXPECT_FALSE(element(scene.window, "Allow"));
    EXPECT_EQ(count("AXStaticText Allowed"), 1);

    // Switching to open tabs asks every Chromium browser, running or not; turning it off asks nothing.
    running.clear();
    refresh();
    ASSERT_TRUE(A11y::press(u"Switch to an open tab", &scene.window));
    EXPECT_TRUE(prefs->reuseTabs());
    // The prompts run on the global pool, so the list is complete only after this wait. That it
    // holds just these two ids also shows that the refreshes above prompted nobody.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(asked, QStringList({"com.google.Chrome", "com.brave.Browser"}));
    ASSERT_TRUE(A11y::press(u"Switch to an open tab", &scene.window));
    EXPECT_FALSE(prefs->reuseTabs());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(LinksPaneTest, OneRefreshAtATimeAndNoneAfterThePaneIsGone) {
    load();
    EXPECT_TRUE(jobs.empty());
    QMetaObject::invokeMethod(&model(), "refresh");
    QMetaObject::invokeMethod(&model(), "refresh");
    // The first refresh has not answered yet, so the second call adds no job. After settling, a
    // new call is accepted again.
    EXPECT_EQ(jobs.size(), 1u);
    settle();
    QMetaObject::invokeMethod(&model(), "refresh");
    ASSERT_EQ(jobs.size(), 1u);
    // Gives the waiting refresh something new to report, so there is a real change to drop when
    // the pane is gone.
    has = {index->profiles()[0]->key()};
    delete scene.root;
    // The pointer is cleared by hand so that nothing later touches the deleted item.
    scene.root = nullptr;
    settle();   // the answer finds no pane and is dropped
    EXPECT_EQ(queue.pending(), 0);
}

TEST_F(LinksPaneTest, AMeasuringPaneAsksNothing) {
    index = makeIndex(true);
    // Loads the pane directly, since load() would show the window and settle the very jobs this
    // test expects not to exist.
    QQuickItem* pane = scene.load(R"(LinksPane { width: 592 })");
    ASSERT_TRUE(pane);
    // The root's order: the settings first, then whether it measures.
    pane->setProperty("settings", QVariant::fromValue(settings.get()));
    pane->setProperty("measuring", true);
    // Both properties are set before the event loop turns. The first refresh is due in this call,
    // and by now the pane knows that it only measures.
    QCoreApplication::processEvents();
    EXPECT_TRUE(jobs.empty());
    EXPECT_EQ(safariAsks, 0);
}

TEST_F(LinksPaneTest, RoutingSwitchAndTheDefaultBrowser) {
    load();
    ASSERT_TRUE(A11y::press(u"Route links to the right profile", &scene.window));
    // The preference is stored the other way round from the switch: turning routing off sets
    // routingOff to true.
    EXPECT_TRUE(prefs->routingOff());
    EXPECT_FALSE(element(scene.window, "Route links to the right profile")->object->state().checked);

    EXPECT_EQ(count("AXStaticText Brevanto is your default browser"), 0);
    ASSERT_TRUE(A11y::press(u"Set as Default", &scene.window));
    // Reads the file back from the test's own home directory to see that the button really
    // registered the app for https links.
    QFile list(home.path() + "/.config/mimeapps.list");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_TRUE(list.readAll().contains("x-scheme-handler/https=com.quorvel.brevanto.desktop"));
    // The heading depends on the system's state, which is read again by a refresh.
    refresh();
    EXPECT_EQ(count("AXStaticText Brevanto is your default browser"), 1);
    EXPECT_FALSE(element(scene.window, "Set as Default"));
    bool tail = false;
    for (const QString& entry : shown(scene.window))
        tail = tail || entry.contains("macOS asks you to confirm.");
    EXPECT_FALSE(tail);
}

TEST_F(LinksPaneTest, ExtensionTabListsProfilesAndAddsInTheProfile) {
    index = makeIndex(true);
    // Only Beta has the extension. That gives "1 of 3" and moves Beta to the front, while Alpha
    // and Gamma keep their order behind it.
    has = {index->profiles()[1]->key()};
    load("extensionPart");
    const QVariantList groups = model().extensionGroups();
    // Three browsers but two groups: Safari is not listed by profile and has a row of its own,
    // checked further down.
    ASSERT_EQ(groups.size(), 2);
    const QVariantMap chrome = groups[0].toMap();
    EXPECT_EQ(chrome["count"].toString(), "1 of 3");
    QStringList names;
    for (const QVariant& row : chrome["rows"].toList())
        names << row.toMap()["name"].toString();
    EXPECT_EQ(names, QStringList({"Beta", "Alpha", "Gamma"}));
    EXPECT_EQ(count("AXStaticText Added"), 1);
    // No icon for these browsers: each name stands where the icon would, with no gap before it.
    int headings = 0;
    for (const A11y::Item& item : A11y::items(&scene.window)) {
        const auto* label = qobject_cast<const QQuickItem*>(item.object->object());
        if (!label || (item.name != "Chrome" && item.name != "Brave"))
            continue;
        ++headings;
        // The label's left edge must equal its parent's; a space kept for the missing icon would
        // push it to the right.
        EXPECT_DOUBLE_EQ(label->mapToScene(QPointF(0, 0)).x(), label->parentItem()->mapToScene(QPointF(0, 0)).x())
            << item.name.toStdString();
    }
    EXPECT_EQ(headings, 2);
    EXPECT_EQ(model().extensionNote(),
              "Links move only from a profile that has it. Chrome, Edge and Brave also offer "
              "it in their menu: click “New extension added”, then Enable.");

    // Each "Add" is named by its profile and browser.
    EXPECT_EQ(sharedNames(scene.window), QStringList());
    ASSERT_TRUE(A11y::press(u"Add to Alpha in Chrome", &scene.window));
    EXPECT_EQ(opened, QStringList({index->profiles()[0]->key() + " " + BrowserExtension::storeURL()}));
    EXPECT_EQ(count("AXStaticText Safari"), 1);
    EXPECT_EQ(count("AXStaticText Links clicked in Safari"), 1);
    EXPECT_EQ(unnamedControls(scene.window), QStringList());

    prefs->setBrowserLinks(false);
    QStringList named;
    for (const A11y::Item& item : A11y::items(&scene.window)) {
        if (A11y::actionable().contains(item.role))
            named << item.name;
    }
    // With the feature off, its own switch is the one control left, so it can be turned on again.
    EXPECT_EQ(named, QStringList({"Move them to the right profile"}));
    EXPECT_EQ(count("AXStaticText Safari"), 0);
}

TEST_F(LinksPaneTest, SafariIsAskedOnceAtATimeUntilItIsOn) {
    index = makeIndex(true);
    load("extensionPart");
    EXPECT_EQ(safariAsks, 1);
    refresh();
    refresh();
    EXPECT_EQ(safariAsks, 1);   // the first request has not answered
    safariAnswer(false);
    // The answer reaches the model through the main queue. Without this drain the first request
    // would still count as open, and the next refresh would not ask again.
    queue.drain();
    refresh();
    EXPECT_EQ(safariAsks, 2);
    safariAnswer(true);
    queue.drain();
    EXPECT_TRUE(model().safariExtension());
    EXPECT_EQ(count("AXStaticText On"), 1);
    refresh();
    EXPECT_EQ(safariAsks, 2);

    // An answer that comes after the pane is gone is dropped.
    const auto late = safariAnswer;
    delete scene.root;
    scene.root = nullptr;
    late(true);
    queue.drain();
    EXPECT_EQ(queue.pending(), 0);
}

// Where this system has no Safari extension manager, the Safari row says so from the first frame
// the tab draws, as setup does, with no answer to wait for that could flip it.
TEST_F(LinksPaneTest, TheSafariRowSaysNotAvailableFromTheFirstFrame) {
    // Keeps the system's own answers for Safari and scripting, and replaces just the background
    // runner and the extension lookup.
    LinksModel::Probes probes = LinksModel::standardProbes();
    probes.background = [this](std::function<void()> work) { jobs.push_back(std::move(work)); };
    probes.has = [](const Profile&) { return false; };
    LinksModel::setProbesForTesting(probes);
    index = makeIndex(true);
    scene.window.resize(592, 1800);
    // Builds the scene by hand because load() settles before it returns, and this test has to look
    // while the first refresh may still be waiting.
    scene.load(R"(Flickable { width: 592; height: 1800; contentHeight: pane.implicitHeight
        LinksPane { id: pane; objectName: "pane"; width: 592; part: "extensionPart" } })");
    scene.find("pane")->setProperty("settings", QVariant::fromValue(settings.get()));
    scene.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
    EXPECT_FALSE(model().safariExtension());
    EXPECT_EQ(count("AXStaticText Links clicked in Safari"), 1);
    EXPECT_EQ(count("AXStaticText On"), 0);
    settle();
    EXPECT_EQ(count("AXStaticText On"), 0);
    EXPECT_GE(count("AXStaticText Not available on Linux."), 1);
}

// The rows of "Chrome tabs" line up whichever of their controls show: every label starts at one
// x, every control ends at one x, and rows showing the same control give their labels the same
// width (a hidden shortcut recorder beside the note once pushed the first row's out of line).
TEST_F(LinksPaneTest, TheChromeTabsRowsLineUp) {
    load();
    QQuickItem* group = nullptr;
    for (auto* each : scene.root->findChildren<QQuickItem*>()) {
        if (each->property("title").toString() == "Chrome tabs")
            group = each;
    }
    ASSERT_NE(group, nullptr);
    struct Lined {
        QString label;
        QRectF labels;
        QRectF control;
    };
    std::vector<Lined> rows;
    for (auto* each : group->findChildren<QQuickItem*>()) {
        // A row is recognised by its shownDesc property and two or more child items: the first
        // holds the labels, the second the control. Changing that child order in the QML breaks
        // the measurements below.
        if (!each->isVisible() || !each->property("shownDesc").isValid() || each->childItems().size() < 2)
            continue;
        QQuickItem* labels = each->childItems()[0];
        QQuickItem* slot = each->childItems()[1];
        // Scene coordinates make rows comparable even when they sit in different parents.
        rows.push_back({each->property("label").toString(),
                        labels->mapRectToScene(QRectF(0, 0, labels->width(), labels->height())),
                        slot->mapRectToScene(QRectF(0, 0, slot->width(), slot->height()))});
    }
    // Stops here if too few rows were found, since the checks below index rows[0] and rows[1].
    ASSERT_GE(rows.size(), 4u);
    for (const Lined& row : rows) {
        SCOPED_TRACE(row.label.toStdString());
        EXPECT_DOUBLE_EQ(row.labels.left(), rows[0].labels.left());
        EXPECT_DOUBLE_EQ(row.control.right(), rows[0].control.right());
    }
    // The first two rows both show the note alone.
    EXPECT_EQ(rows[0].label, "Move tab to another profile");
    EXPECT_EQ(rows[1].label, "Control Chrome");
    EXPECT_DOUBLE_EQ(rows[0].labels.width(), rows[1].labels.width());
}

// The short-link examples are the same two services in settings and in setup.
TEST_F(LinksPaneTest, TheShortLinkExamplesMatchSetups) {
    load();
    QString desc;
    for (auto* each : scene.root->findChildren<QQuickItem*>()) {
        // Other items can carry the same label, so shownDesc is needed to pick the row itself.
        if (each->property("label").toString() == "Expand short links" && each->property("shownDesc").isValid())
            desc = each->property("desc").toString();
    }
    // Accepts both wordings: "where links like bit.ly and t.co go" and "where bit.ly and t.co
    // links go" each capture "bit.ly and t.co".
    const QRegularExpression services(QStringLiteral("where (?:links like )?(\\S+ and \\S+?)(?: links)? go"));
    const QString here = services.match(desc).captured(1);
    // A pattern that fails captures an empty string. Comparing with the exact text first keeps two
    // failed matches from passing as equal.
    EXPECT_EQ(here, "bit.ly and t.co") << desc.toStdString();
    EXPECT_EQ(services.match(ChoicesModel::expandText()).captured(1), here) << ChoicesModel::expandText().toStdString();
}
