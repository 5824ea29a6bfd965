/*
 * Runs the General pane of the settings in a window of its own, on real preferences and a real
 * SettingsModel, with the login system, the workspace and the main queue replaced by doubles. A
 * press or click goes from the QML control through the model to the preferences or a double, and
 * the test then reads the stored value and the item's properties. Managed values, facilities and
 * the shortcut judge are set before load(), which hands the model to the pane. A later change of
 * index needs indexChanged(), and queued time moves only with queue.advance().
 */
#include "Interface/Controls/A11y.h"
#include "Interface/Settings/GeneralModel.h"
#include "Interface/Settings/SettingsModel.h"
#include "Platform/Log.h"
#include "Platform/MainQueue.h"
#include "Platform/Workspace.h"
#include "Ranking/Index.h"
#include "Store/PrefsFixture.h"
#include "Store/SystemState.h"
#include "Support/Accessibility.h"
#include "Support/LoginSystem.h"
#include "Support/QmlScene.h"

#include <QAccessibleInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A workspace that records the links it was asked to open.
class Opens : public Workspace::System {
public:
    // The request is recorded before the outcome is chosen, so an attempt that fails counts in
    // opened too.
    Workspace::Result openUrls(const QStringList& urls, const QString& application) override {
        opened.append({urls, application});
        if (fails)
            return Workspace::Error{"no such program"};
        return Workspace::Launched{std::make_shared<Workspace::Child>()};
    }
    // Each entry holds the links and the application they were to open in, in the order asked.
    QList<std::pair<QStringList, QString>> opened;
    // Set to make the following requests return an error, as when a program can't be started.
    bool fails = false;
};

// An index of Chrome profiles with these names (ids "P0", "P1", ...).
std::shared_ptr<const Index> indexOf(const QStringList& names) {
    const BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x/Chrome");
    std::vector<Browser::ProfileFields> fields;
    // Ids follow the position in the list, not the name: {"Work", "Home"} gives Work P0 and Home
    // P1. A new list therefore reuses the same keys for other names.
    for (qsizetype i = 0; i < names.size(); ++i)
        fields.push_back({QString("P%1").arg(i), names[i], "", "", QString("/x/Chrome/P%1").arg(i), {}, {}});
    chrome->setProfiles(fields);
    PerProfile<FactsPtr> facts;
    // Each profile gets facts, though empty ones, so the index has an entry for all of them.
    for (const ProfilePtr& profile : chrome->profiles())
        facts.emplace(profile, std::make_shared<Facts>());
    return std::make_shared<const Index>(std::vector<BrowserPtr>{chrome}, facts, 1.8e9, false, false,
                                         QList<TakenBack>{});
}

// The form in which hidden profiles are stored, browser id and profile id with a bar between:
// keyOf(1) is "com.google.Chrome|P1", the second name given to indexOf().
QString keyOf(int which) {
    return QString("com.google.Chrome|P%1").arg(which);
}

}

// Holds the doubles, the model and the scene, with helpers that find, read and press the pane's
// items by name.
class GeneralPaneTest : public PrefsTest {
protected:
    // The doubles go in before remake(), so the model is made with them already in place.
    void SetUp() override {
        PrefsTest::SetUp();
        SystemState::setForTesting(system);
        Workspace::setForTesting(workspace);
        remake();
    }
    // Preferences read afresh, as after the administrator's file changed.
    void remake() {
        // The model was made from the old *prefs, so it goes before they are replaced.
        settings.reset();
        prefs = std::make_shared<Prefs>(defaults());
        // The index is fetched through a function, not handed over: a test can assign a new one to
        // the member and call indexChanged().
        settings = std::make_unique<SettingsModel>([this] { return index; }, *prefs, nullptr, [this] { ++registered; });
        settings->setRunSetup([this] { ++setups; });
    }
    // Takes things down in the reverse order of use. The log sink is removed as well, because a
    // test's sink may write to a local list that is gone by now.
    void TearDown() override {
        delete scene.root;   // the pane before the settings it reads
        scene.root = nullptr;
        Workspace::setForTesting();
        SystemState::setForTesting();
        Log::setSinkForTesting();
        PrefsTest::TearDown();
    }

    // Another scene can be passed in, but it must have an item with the object name "pane" and a
    // settings property, since the model is given to that item after loading. The default is 1400
    // high so that the groups fit without scrolling, and clicks at mapped positions land inside
    // the window.
    void load(const char* qml = R"(Flickable { width: 592; height: 1400; contentHeight: pane.implicitHeight
            GeneralPane { id: pane; objectName: "pane"; width: 592 } })") {
        scene.window.resize(592, 1400);
        scene.load(qml);
        shown(scene.root, "pane")->setProperty("settings", QVariant::fromValue(settings.get()));
        scene.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window));
        // Runs what was put on the main queue while the pane was made, so tests start from a
        // settled state.
        queue.drain();
    }
    QQuickItem* item(const char* name) const {
        QQuickItem* found = shown(scene.root, QString::fromUtf8(name));
        EXPECT_TRUE(found) << "no item " << name;
        return found;
    }
    // Looks the item up again on each call, so it also works after the pane has been made anew.
    QVariant read(const char* name, const char* property) const { return item(name)->property(property); }
    bool press(const QString& label) { return A11y::press(label, &scene.window); }
    // Opens the picker and clicks the entry, as a user does.
    void choose(const char* picker, const QString& entry) {
        // A picker's name property is also its accessible name, which is what press() looks for. A
        // failed ASSERT in here leaves choose() but not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(press(read(picker, "name").toString()));
        auto* menu = read(picker, "menu").value<QObject*>();
        ASSERT_TRUE(menu && menu->property("visible").toBool());
        for (int i = 0; i < menu->property("count").toInt(); ++i) {
            QQuickItem* each = nullptr;
            QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, each), Q_ARG(int, i));
            if (each && each->property("text") == entry) {
                // The click is aimed at the entry's centre, and an entry that isn't laid out yet
                // has no width to halve.
                ASSERT_TRUE(QTest::qWaitFor([&] { return each->isVisible() && each->width() > 0; }));
                QTest::mouseClick(&scene.window, Qt::LeftButton, {},
                                  each->mapToScene(QPointF(each->width() / 2, each->height() / 2)).toPoint());
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }

    // Members are destroyed in reverse order: the scene first, then the model, then the
    // preferences it refers to, and the queue last. Keep this order when adding one.
    MainQueue::ManualQueue queue;
    std::shared_ptr<LoginSystem> system = std::make_shared<LoginSystem>();
    std::shared_ptr<Opens> workspace = std::make_shared<Opens>();
    std::shared_ptr<const Index> index = indexOf({"Work"});
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> settings;
    // Counts calls of the model's last constructor argument, which runs when a shortcut is
    // recorded. It is separate from system->registered, which tells whether the login item is on.
    int registered = 0;
    int setups = 0;
    Scene scene;
};

TEST_F(GeneralPaneTest, TheProfilesGroupListsEveryProfileFromTwoOn) {
    load();
    // With one profile there is nothing to choose between, so the group is hidden.
    EXPECT_FALSE(read("profilesGroup", "visible").toBool());

    index = indexOf({"Work", "Home", "Side"});
    // The second key belongs to no profile in the index. It must survive the presses below, so
    // that a profile missing for now stays hidden if it comes back.
    prefs->setHiddenProfiles({keyOf(1), "com.google.Chrome|gone"});
    settings->indexChanged();
    ASSERT_TRUE(read("profilesGroup", "visible").toBool());
    // Hidden ones are listed too, their switch off; three rows make the list exactly as tall.
    EXPECT_TRUE(read("profile Work", "visible").toBool());
    QQuickItem* homeRow = item("profile Home");
    // Measured from a real row, so the expected heights hold whatever the font or style.
    const double rowHeight = homeRow->height();
    QQuickItem* list = item("profileList");
    // The rows' column lays out on the next frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->height() == 3 * rowHeight; }));
    EXPECT_EQ(list->property("contentHeight").toDouble(), 3 * rowHeight);

    // Finds the switch by class name among the row's direct children; the row must have one.
    const auto switchOf = [](QQuickItem* row) {
        const QList<QQuickItem*> children = row->childItems();
        return *std::find_if(children.begin(), children.end(),
                             [](const QQuickItem* child) { return child->inherits("QQuickSwitch"); });
    };
    EXPECT_FALSE(switchOf(homeRow)->property("checked").toBool());
    EXPECT_TRUE(switchOf(item("profile Side"))->property("checked").toBool());

    // Off adds the key, on removes it; the others stay.
    ASSERT_TRUE(press("Show Side (Chrome) in the panel"));
    EXPECT_EQ(prefs->hiddenProfiles(), TextSet({keyOf(1), keyOf(2), "com.google.Chrome|gone"}));
    EXPECT_FALSE(switchOf(item("profile Side"))->property("checked").toBool());
    ASSERT_TRUE(press("Show Home (Chrome) in the panel"));
    EXPECT_EQ(prefs->hiddenProfiles(), TextSet({keyOf(2), "com.google.Chrome|gone"}));
    EXPECT_TRUE(switchOf(homeRow)->property("checked").toBool());

    // Twelve rows scroll inside 190 points.
    index = indexOf({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"});
    settings->indexChanged();
    // The content grows to all twelve rows while the list stops at 190, which needs rows taller
    // than 190 / 12, about 15.8 points.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("contentHeight").toDouble() == 12 * rowHeight; }));
    EXPECT_EQ(list->height(), 190);
}

TEST_F(GeneralPaneTest, PickersStoreTheirValueAndDescribeIt) {
    load();
    EXPECT_EQ(read("orderMenu", "text"), "Smart: By Time of Day");
    EXPECT_EQ(read("profileOrder", "desc"), "Work profiles by day, personal ones in the evening.");
    choose("orderMenu", "Alphabetical");
    EXPECT_EQ(prefs->profileOrder(), ProfileOrder::alphabetical);
    // The value is stored as a word, so what is on disk doesn't depend on the numbering of the
    // enum.
    EXPECT_EQ(prefs->d().value("profileOrder"), QVariant("alphabetical"));
    EXPECT_EQ(read("orderMenu", "text"), "Alphabetical");
    EXPECT_EQ(read("profileOrder", "desc"), "By name.");

    choose("colourMenu", "Fewer Colours");
    EXPECT_EQ(prefs->colourMode(), ColourMode::fewer);
    EXPECT_EQ(read("colours", "desc"), "Grey profiles; icons and labels tell states apart. Blue marks what's picked.");

    // The options, in order.
    QStringList labels;
    for (const QVariant& each : GeneralModel::orders())
        labels << each.toMap().value("label").toString();
    EXPECT_EQ(labels,
              QStringList({"Smart: By Time of Day", "Most Used", "Last Used", "Open Profiles First", "Alphabetical"}));
    labels.clear();
    for (const QVariant& each : GeneralModel::colourModes())
        labels << each.toMap().value("label").toString();
    EXPECT_EQ(labels, QStringList({"Automatic", "Full Colour", "Colour-Blind Friendly", "Fewer Colours"}));
}

TEST_F(GeneralPaneTest, ThePanelRowNamesWhatStandsInTheShortcutsWay) {
    const QString taken = "macOS uses this to switch input sources, so it does nothing here.";
    // Objects to one combination, the one the panel has by default, and returns nothing for
    // others, which means the shortcut is free.
    settings->setHotKeyProblem([&](quint32 code, quint32 mods) -> std::optional<QString> {
        if (code == 49 && mods == 6144)
            return taken;
        return std::nullopt;
    });
    load();
    EXPECT_EQ(read("openPanel", "desc"), taken);

    // A new shortcut recorded: the row reads the judge again.
    QQuickItem* recorder = item("panelShortcut");
    // The window has to be active for the key press below to reach the recorder, and the click is
    // what starts the recording.
    scene.window.requestActivate();
    QTest::mouseClick(&scene.window, Qt::LeftButton, {},
                      recorder->mapToScene(QPointF(recorder->width() / 2, recorder->height() / 2)).toPoint());
    QTest::keyClick(&scene.window, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // The key K gives code 40 with the same modifiers, 6144. The judge asks for 49, so it no
    // longer objects and the usual description returns.
    EXPECT_EQ(prefs->shortcut(HotKeys::Kind::panel), HotKeys::Shortcut({40, 6144, "⌃⌥K"}));
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(read("openPanel", "desc"), "From any app, even when the tray is hidden.");
}

TEST_F(GeneralPaneTest, LaunchAtLoginShowsWhatTheSystemReports) {
    // The system takes the request but holds it back until the user agrees.
    system->approval = true;
    load();
    QQuickItem* login = item("loginSwitch");
    EXPECT_FALSE(login->property("checked").toBool());

    // Awaiting approval: one request, the settings opened once, the switch back off, no retry.
    ASSERT_TRUE(press("Launch at login"));
    // The switch follows what the system reports, not the press, so it falls back to off.
    EXPECT_FALSE(login->property("checked").toBool());
    EXPECT_EQ(read("launchAtLogin", "desc"),
              "macOS wants your OK: turn on Brevanto in System Settings › General › Login Items.");
    // Five seconds pass on the queue; a retry by timer would raise the count of registrations
    // above 1.
    queue.advance(5);
    EXPECT_EQ(system->registrations, 1);
    EXPECT_EQ(system->settingsOpened, 1);

    // Allowed: on, and the message goes.
    system->approval = false;
    ASSERT_TRUE(press("Launch at login"));
    EXPECT_TRUE(login->property("checked").toBool());
    EXPECT_TRUE(system->registered);
    EXPECT_EQ(read("launchAtLogin", "desc"), "Waits in the tray, doing next to nothing while you aren't browsing.");
    // Turning it off is not counted as a registration, so the total stays at 2: the one held back
    // and the one allowed.
    ASSERT_TRUE(press("Launch at login"));
    EXPECT_FALSE(login->property("checked").toBool());
    EXPECT_FALSE(system->registered);
    EXPECT_EQ(system->registrations, 2);

    // Registered already when the pane is made: it starts on.
    system->registered = true;
    // Only the pane is made anew; the model stays. The on state must therefore be read from the
    // system when the pane loads.
    delete scene.root;
    scene.root = nullptr;
    load();
    EXPECT_TRUE(read("loginSwitch", "checked").toBool());
}

TEST_F(GeneralPaneTest, FullDiskAccessIsReadAgainEverySecond) {
    load();
    EXPECT_TRUE(read("noDiskAccess", "visible").toBool());
    EXPECT_FALSE(read("granted", "visible").toBool());
    system->readable = true;
    // Advances by just the model's own interval, so one recheck is enough to show the change, in
    // both directions.
    queue.advance(GeneralModel::recheckSeconds);
    EXPECT_TRUE(read("granted", "visible").toBool());
    EXPECT_EQ(read("granted", "text"), "Granted");
    EXPECT_FALSE(read("noDiskAccess", "visible").toBool());
    system->readable = false;
    queue.advance(GeneralModel::recheckSeconds);
    EXPECT_TRUE(read("noDiskAccess", "visible").toBool());

    // Gone with the pane: the tick stops.
    delete scene.root;
    scene.root = nullptr;
    // Taken after the pane is deleted, so a read in the next three seconds could only come from a
    // tick that outlived it.
    const int reads = system->reads;
    queue.advance(3);
    EXPECT_EQ(system->reads, reads);
    // No tick may stay on the queue either, as it would run after its pane is gone.
    EXPECT_EQ(queue.pending(), 0);
}

TEST_F(GeneralPaneTest, AMeasuringCopyAsksTheSystemNothing) {
    // The Loader waits until held is set, so the view never starts with a null model. With
    // measuring on, the view is built for its size alone.
    scene.load(R"(Item { id: host; property SettingsModel held
        Loader { active: host.held !== null
            sourceComponent: SettingsView { settings: host.held; measuring: true } } })");
    scene.root->setProperty("held", QVariant::fromValue(settings.get()));
    queue.advance(3);
    // Neither a first read nor a scheduled one: a copy made for measuring must not double the
    // system calls of the real pane.
    EXPECT_EQ(system->reads, 0);
    EXPECT_EQ(queue.pending(), 0);
    // The content is there all the same, or its measured size would be wrong.
    EXPECT_TRUE(shown(scene.root, "panelGroup"));
}

TEST_F(GeneralPaneTest, TheRootShowsItAndMakesItAnewForANewLook) {
    // Here "pane" is the host around the whole SettingsView, so load() gives the model to the host
    // and the Loader then makes the view.
    load(R"(Item { id: host; objectName: "pane"; property SettingsModel settings
        Loader { active: host.settings !== null; sourceComponent: SettingsView { settings: host.settings } } })");
    // Kept for comparison only: the choice below replaces the view, so this pointer must not be
    // used to reach the item afterwards.
    QQuickItem* before = item("panelGroup");
    choose("colourMenu", "Fewer Colours");
    EXPECT_EQ(prefs->colourMode(), ColourMode::fewer);
    // Looked up afresh, which shows that the new view reads the colour mode just stored.
    QQuickItem* after = shown(scene.root, "colours");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->property("desc"), "Grey profiles; icons and labels tell states apart. Blue marks what's picked.");
    EXPECT_NE(shown(scene.root, "panelGroup"), before);
}

TEST_F(GeneralPaneTest, WithoutAnUpdateFrameworkTheControlsAreOff) {
    load();
    EXPECT_EQ(read("updates", "note"), "Updates are off in this build: it isn't signed for release.");
    QQuickItem* automatic = item("automaticUpdates");
    QQuickItem* check = item("checkNow");
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_FALSE(automatic->property("checked").toBool());
    EXPECT_FALSE(check->isEnabled());
    // A control that is off is also dimmed to 0.6; one that works is at 1.
    EXPECT_DOUBLE_EQ(check->opacity(), 0.6);
    // The result is ignored on purpose, since pressing a disabled control may well be refused.
    // What counts is that the switch stays as it was.
    press("Check for Updates…");   // nothing to ask
    EXPECT_FALSE(automatic->property("checked").toBool());
}

TEST_F(GeneralPaneTest, WithAnUpdaterTheSwitchShowsItsSetting) {
    bool on = true;
    int checks = 0;
    std::function<void()> announce;
    // The functions go by position: whether updates are available, reading the automatic setting,
    // writing it, checking now, the version, and following changes. The last one keeps the
    // callback the pane passes in, so the test can play the updater.
    settings->setFacilities({.updates = {[] { return true; }, [&] { return on; }, [&](bool value) { on = value; },
                                         [&] { ++checks; }, [] { return QString("2.5"); },
                                         [&](QObject*, std::function<void()> changed) { announce = changed; }}});
    load();
    EXPECT_EQ(read("updates", "note"), "");
    QQuickItem* automatic = item("automaticUpdates");
    EXPECT_TRUE(automatic->isEnabled());
    EXPECT_TRUE(automatic->property("checked").toBool());
    EXPECT_DOUBLE_EQ(item("checkNow")->opacity(), 1);
    ASSERT_TRUE(press("Check for updates automatically"));
    EXPECT_FALSE(on);
    EXPECT_FALSE(automatic->property("checked").toBool());
    // A change made elsewhere shows when the updater announces it.
    on = true;
    // Also shows that the pane subscribed while loading.
    ASSERT_TRUE(announce);
    announce();
    EXPECT_TRUE(automatic->property("checked").toBool());
    ASSERT_TRUE(press("Check for Updates…"));
    EXPECT_EQ(checks, 1);
}

TEST_F(GeneralPaneTest, SetupAndSupport) {
    const QString mail = home.program("usr/bin/mailer");
    home.write(".local/share/applications/mailer.desktop", desktopEntry("Mailer", mail, "x-scheme-handler/mailto;"));
    // Only the version is given; the other functions are empty. Its space, brackets and ampersand
    // test the escaping of the mail's subject.
    settings->setFacilities({.updates = {{}, {}, {}, {}, [] { return QString("1.2 (beta)&x"); }, {}}});
    load();
    ASSERT_TRUE(press("Open Setup"));
    ASSERT_TRUE(press("Open Setup"));
    EXPECT_EQ(setups, 2);

    // The space becomes %20 and the ampersand %26; left bare, the ampersand would end the subject
    // and begin another field. Brackets may stand as they are.
    EXPECT_EQ(GeneralModel::supportLink("1.2 (beta)&x").toString(QUrl::FullyEncoded),
              "mailto:support@quorvel.com?subject=Brevanto%201.2%20(beta)%26x");
    ASSERT_TRUE(press("Email Support"));
    ASSERT_EQ(workspace->opened.size(), 1);
    EXPECT_EQ(workspace->opened[0].first,
              QStringList{"mailto:support@quorvel.com?subject=Brevanto%201.2%20(beta)%26x"});
    // The program is passed as the path of its desktop entry, found through the mailto type it
    // declares.
    EXPECT_EQ(workspace->opened[0].second, home.path() + "/.local/share/applications/mailer.desktop");

    // What the row says, as a screen reader reads it.
    const auto said = [this] {
        QStringList texts;
        for (const A11y::Item& each : A11y::items(&scene.window))
            texts << each.name << each.help;
        return texts.join('\n');
    };
    EXPECT_FALSE(said().contains("Copy Address"));

    // Without a mail application: said on screen with the address to copy, and a line in the
    // log without the link.
    QFile::remove(home.path() + "/.local/share/applications/mailer.desktop");
    QStringList lines;
    Log::setSinkForTesting([&](Log::Level, const QString&, const QString& message) { lines << message; });
    ASSERT_TRUE(press("Email Support"));
    // Still the one from before: with no program to take the link, the workspace isn't asked at
    // all.
    EXPECT_EQ(workspace->opened.size(), 1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_FALSE(lines[0].contains("mailto")) << lines[0].toStdString();
    EXPECT_TRUE(said().contains("No program here opens mail links. Write to support@quorvel.com; Copy Address puts "
                                "it on the clipboard."))
        << said().toStdString();
    // Emptied first, so the text found afterwards can only come from the press.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(press("Copy Address"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "support@quorvel.com");

    // A mail program that does not start is said too; one that starts clears the line.
    home.write(".local/share/applications/mailer.desktop", desktopEntry("Mailer", mail, "x-scheme-handler/mailto;"));
    // The entry is back, so a program is found and asked, but starting it fails. The message then
    // names the program instead of saying there is none.
    workspace->fails = true;
    ASSERT_TRUE(press("Email Support"));
    EXPECT_TRUE(said().contains("Mailer didn't start. Write to support@quorvel.com;")) << said().toStdString();
    workspace->fails = false;
    ASSERT_TRUE(press("Email Support"));
    EXPECT_FALSE(said().contains("support@quorvel.com;")) << said().toStdString();
    EXPECT_FALSE(said().contains("Copy Address"));
}

TEST_F(GeneralPaneTest, EveryControlIsNamedAndTabReachesEachThatWorks) {
    // Two profiles, the fewest that bring up the profiles group, so its switches are part of the
    // check.
    index = indexOf({"Work", "Home"});
    // The user's own value is off; the switch shown on further down must then come from the
    // managed one.
    ASSERT_FALSE(prefs->pageSearch());
    writeManaged({{"pageSearch", true}});
    // The preferences read the managed values when they are made, so they are made again after the
    // file is written and before the pane loads.
    remake();
    load();
    QQuickItem* search = item("pageSearch");
    EXPECT_FALSE(search->isEnabled());
    EXPECT_DOUBLE_EQ(search->opacity(), 0.6);
    EXPECT_TRUE(search->property("checked").toBool());
    EXPECT_EQ(search->property("tip"), "Set by your organization");

    scene.window.requestActivate();
    QStringList names;
    QSet<QObject*> working;
    for (const A11y::Item& each : A11y::items(&scene.window)) {
        if (!A11y::actionable().contains(each.role))
            continue;
        names << each.name;
        auto* control = qobject_cast<QQuickItem*>(each.object->object());
        // Disabled controls keep their name in the list but are left out here, as Tab should pass
        // them by.
        if (control && control->isEnabled())
            working.insert(control);
    }
    EXPECT_EQ(names,
              QStringList({"Ctrl+Alt+Space", "Profile order", "Search pages you visited", "Colours",
                           "Show Work (Chrome) in the panel", "Show Home (Chrome) in the panel", "Launch at login",
                           "Open Setup", "Check for updates automatically", "Check for Updates…", "Email Support"}));
    EXPECT_EQ(unnamedControls(scene.window), QStringList());
    EXPECT_EQ(sharedNames(scene.window), QStringList());

    QSet<QObject*> reached;
    item("panelShortcut")->forceActiveFocus();
    // Two rounds' worth of steps, 2 * 11 = 22, are more than the 8 working controls need, and the
    // set drops repeats. Equality then works both ways: no working control is missed, and Tab
    // stops nowhere else.
    for (int i = 0; i < 2 * names.size(); ++i) {
        reached.insert(scene.window.activeFocusItem());
        QTest::keyClick(&scene.window, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, working);
    // Eleven names less the three that are off: page search, automatic updates and the check for
    // updates. The fixed number also keeps two equal but empty sets from passing.
    EXPECT_EQ(working.size(), 8);
}
