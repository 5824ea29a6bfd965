#include "Bridge/ExtensionSockets.h"
#include "BrowserData/SimulationSwitch.h"
#include "Diagnostics/Crash.h"
#include "Diagnostics/Timing.h"
#include "Platform/AppNotices.h"
#include "Platform/GlobalKeys.h"
#include "Platform/SearchIndex.h"
#include "Shell/AppDelegate.h"
#include "Shell/DelegateFixture.h"
#include "Shell/HandOffServer.h"
#include "Shell/Panel.h"
#include "Shell/RunningCopy.h"
#include "Shell/SettingsHost.h"
#include "Shell/SetupHost.h"
#include "Shell/Spotlight.h"
#include "Store/PrefsKeys.h"
#include "Store/StoreFixture.h"
#include "Support/Accessibility.h"
#include "Support/QtWarnings.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>

// The preferences are written before the launch because the keys are taken during it: they are
// checked without a settle or a drain in between.
TEST_F(DelegateTest, LaunchWiresEverythingOutsideTheSimulatedWorld) {
    set(PrefsKeys::hotKeyCode, 49);
    set(PrefsKeys::hotKeyMods, 6144);
    set(PrefsKeys::undoKeyCode, 6);
    set(PrefsKeys::undoKeyMods, 0x900);
    set(PrefsKeys::clipKeyCode, 9);
    set(PrefsKeys::clipKeyMods, 0x1100);
    // These options are what puts the crash banner in the store below. The simulated launch
    // further down passes the same ones and must show no banner.
    launch(crashedLastTime());

    // Moving the front tab needs scripting, which nothing offers here: its key is not taken.
    EXPECT_EQ(keys->added, (std::vector<RecordingKeys::Added>{{49, 6144}, {9, 0x1100}}));
    // The panel's key toggles the panel.
    ASSERT_TRUE(keys->pressed);
    // The first id goes with the first key added, 49 with 6144, which is the panel's. The queue is
    // drained before the panel is looked at, after each press.
    keys->pressed(keys->ids[0]);
    queue.drain();
    EXPECT_TRUE(delegate->panel()->isVisible());
    keys->pressed(keys->ids[0]);
    queue.drain();
    EXPECT_FALSE(delegate->panel()->isVisible());
    ASSERT_TRUE(store().problem());
    EXPECT_EQ(store().problem()->bold, "Brevanto quit unexpectedly last time.");
    EXPECT_EQ(store().problem()->text,
              " What went wrong is in ~/Library/Logs/Brevanto/crash.log. If it happens "
              "again, please send it to support@quorvel.com.");
    // Counts the starts of the updates: one for an ordinary launch, none for a simulated one
    // unless it is the update test.
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(delegate->statusItemDisabled());
    // The extensions' socket is served; Safari's is not, with no Safari found, nor its folder.
    EXPECT_TRUE(QFileInfo(BrowserExtension::socketPath()).exists());
    // The index has to be there before the next check means anything: until the browsers have been
    // looked for, a missing Safari folder would prove nothing.
    settle();
    ASSERT_TRUE(store().index());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(BrowserExtension::safariSocketPath()).path()));
    // No system search takes the items here: nothing is handed over.
    EXPECT_TRUE(search->requests().empty());

    // The refresh check runs every minute: with nothing changed, only the open profiles.
    const int checks = world->openCalls;
    // The clock and the queue's timers are moved separately. Both go on by 60 seconds, so that the
    // check falls due and also finds that a minute has passed.
    time += 60;
    queue.advance(60);
    settle();
    // Exactly one more call: a second one would mean that the check ran twice or did more than
    // look at the open profiles.
    EXPECT_EQ(world->openCalls, checks + 1);
}

// The quit lets the windows' items go: rows a repeater made lose their parent item before they
// go, and nothing of theirs reads it then (each was a QML TypeError on every quit).
TEST_F(DelegateTest, TheQuitLetsTheViewsGoWithoutAWarning) {
    launch();
    settle();
    delegate->toggle(std::nullopt);
    settle();
    ASSERT_TRUE(delegate->panel()->isVisible());
    // Each named tab opens a fresh settings window and closes the one before, so four views are
    // built and the last is still open at the quit.
    for (const QString tab : {"general", "sites", "extension", "privacy"})
        delegate->showSettings(tab);
    delegate->showSetup();
    settle();
    // Collecting starts only here, so that the list holds what the teardown says and not what
    // opening the windows said.
    QtWarnings warnings;
    delegate.reset();
    // No event loop runs in this case, so objects waiting for deletion would stay alive. Sending
    // the deletions by hand makes the views go while warnings are still collected.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QtWarnings::list(), QStringList());
}

TEST_F(DelegateTest, SafarisSocketIsServedOnceSafariIsFound) {
    launch();
    settle();
    EXPECT_FALSE(QFileInfo::exists(BrowserExtension::safariSocketPath()));
    world->safari = true;
    // Changing the world is not enough: the socket is expected only after a refresh has looked for
    // the browsers again and the settle has let it finish.
    store().refresh(0, Store::Priority::userInitiated);
    settle();
    ASSERT_TRUE(store().index());
    EXPECT_TRUE(QFileInfo(BrowserExtension::safariSocketPath()).exists());
}

TEST_F(DelegateTest, TheSimulatedWorldLeavesOutWhatWouldReachTheUsersSystem) {
    // The root is set before the launch because the socket's path follows from it: with this
    // folder it is extension.sock inside world.
    Simulation::setRoot(home.makeFolder("world"));
    // The clock is put back so that the journal dates this link ten seconds before the launch. An
    // ordinary launch would route a link of that age again, as the next case shows, so leaving it
    // alone here is a real difference.
    time = now - 10;
    Crash::linkReceived("https://example.com/left");
    time = now;
    AppDelegate::Options simulated = crashedLastTime();
    simulated.simulated = true;
    launch(std::move(simulated));
    settle();
    // Leftover links are routed about a second after a launch. Going two seconds on passes that
    // moment, without which the empty list of openings would prove nothing.
    queue.advance(2);
    settle();

    EXPECT_TRUE(keys->added.empty());
    EXPECT_FALSE(store().problem());
    EXPECT_TRUE(world->openings.empty());
    // The link also stays in the journal: the simulated run neither opens it nor crosses it off.
    EXPECT_TRUE(pending().contains("https://example.com/left"));
    EXPECT_TRUE(search->requests().empty());
    EXPECT_EQ(updates, 0);
    // One socket: the extensions', in the world's folder.
    EXPECT_EQ(BrowserExtension::socketPath(), home.path() + "/world/extension.sock");
    EXPECT_TRUE(QFileInfo(BrowserExtension::socketPath()).exists());
    EXPECT_FALSE(QFileInfo::exists(BrowserExtension::safariSocketPath()));

    // The update-test bundle starts updates although simulated.
    delegate.reset();
    AppDelegate::Options updateTest;
    updateTest.updateTest = true;
    updateTest.simulated = true;
    launch(std::move(updateTest));
    // The count was still 0 after the first launch, so this 1 comes from the second alone.
    EXPECT_EQ(updates, 1);
}

TEST_F(DelegateTest, ALinkThePreviousRunNeverHandledIsRoutedOnceASecondAfterLaunch) {
    // The first pass leaves the waiting links to the timer. In the second, one of them comes in
    // again before the timer fires; it must open at once and not a second time later, so both
    // passes end with the same two openings.
    for (const bool arrivesAgain : {false, true}) {
        world->openings.clear();
        // The journal takes its dates from this clock: two links are ten seconds old at the launch
        // and the third is 200 seconds old.
        time = now - 10;
        Crash::linkReceived("https://example.com/left");
        Crash::linkReceived("https://other.example/old");
        time = now - 200;   // too old to route again
        Crash::linkReceived("https://other.example/older");
        time = now;
        launch();
        settle();
        if (arrivesAgain)
            delegate->open({"https://example.com/left"}, std::nullopt);
        // 0.9 seconds is just short of the delay and the further 0.2 makes 1.1, just past it. The
        // first check therefore sees only what was opened directly, the second also what the timer
        // routed.
        queue.advance(0.9);
        EXPECT_EQ(opened(), arrivesAgain ? QStringList({"Beta https://example.com/left"}) : QStringList());
        queue.advance(0.2);
        settle();
        EXPECT_EQ(opened(), QStringList({"Beta https://example.com/left", "Gamma https://other.example/old"}))
            << arrivesAgain;
        // The next pass needs a launch of its own, as the timer for leftover links is started by
        // the launch.
        delegate.reset();
    }
}

TEST_F(DelegateTest, RoutingOffDrawsTheIconDisabled) {
    set(PrefsKeys::routingOff, true);
    launch();
    EXPECT_TRUE(delegate->statusItemDisabled());
    // Nothing is drained before the checks: the preference and the icon both change within this
    // call.
    delegate->menuToggleRouting();
    EXPECT_FALSE(delegate->prefs().routingOff());
    EXPECT_FALSE(delegate->statusItemDisabled());
}

TEST_F(DelegateTest, TheExtensionSwitchRemovesAndInstallsTheHostManifests) {
    // The browser's data folder lies in the test's own home, so the manifest is written and
    // removed there and not in a real profile folder.
    const QString data = home.makeFolder("Library/Application Support/Google/Chrome");
    world->chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, data);
    world->chrome->setProfiles({{"Default", "Person 1", "", "", data + "/Default", {}, {}}});
    world->ownExecutable = home.program("Applications/Brevanto.app/Contents/MacOS/Brevanto");
    const QString manifest = data + "/NativeMessagingHosts/com.quorvel.brevanto.json";
    launch();
    settle();
    // The launch alone has installed the manifest, before the switch is touched. Without this the
    // removal below could pass on a file that was never there.
    ASSERT_TRUE(QFile::exists(manifest));

    delegate->prefs().setBrowserLinks(false);
    EXPECT_TRUE(QFile::exists(manifest));   // on the next turn of the main queue
    queue.drain();
    EXPECT_FALSE(QFile::exists(manifest));
    delegate->prefs().setBrowserLinks(true);
    queue.drain();
    EXPECT_TRUE(QFile::exists(manifest));
}

TEST_F(DelegateTest, LinksFromTheSystem) {
    // Switched on before any link arrives, because the log read below must hold the lines of the
    // first two.
    Timing::setForTesting(true);
    launch();
    // Before the first index: both links wait in the store, and in the journal.
    delegate->open({"https://example.com/a/secret-page", "https://other.example/b"}, 4242);
    // Without an index there is no telling which profile a link belongs to, so nothing opens until
    // the settle.
    EXPECT_TRUE(world->openings.empty());
    EXPECT_TRUE(pending().contains("https://other.example/b"));
    settle();
    EXPECT_EQ(opened(), QStringList({"Beta https://example.com/a/secret-page", "Gamma https://other.example/b"}));
    // The sender is asked about once for each link, not once for each call: two links from 4242
    // give two entries.
    EXPECT_EQ(world->asked, QList<qint32>({4242, 4242}));
    EXPECT_EQ(pending(), "");
    EXPECT_EQ(delegate->arrived(), QSet<QString>({"https://example.com/a/secret-page", "https://other.example/b"}));

    QFile log(Timing::log());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString timing = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(timing.contains(" link arrived: example.com\n")) << timing.toStdString();
    EXPECT_FALSE(timing.contains("secret")) << timing.toStdString();
    log.close();

    // The program's own link reaches its parser as it came, and is no link to time or keep: from
    // a sender the store cannot name, the picker asks, that profile first.
    const qint64 timed = QFileInfo(Timing::log()).size();
    // The scheme is in capitals on purpose, and so is one letter of the path. The link must be
    // known as the program's own whatever its case, and Path must reach the picker with its
    // capital kept.
    const QString own = "BREVANTO://open?url=https://a.example/Path&profile=Beta";
    delegate->open({own}, 4242);
    EXPECT_EQ(store().mode(), Mode(Modes::Pick{"https://a.example/Path"}));
    ASSERT_FALSE(store().choices().isEmpty());
    EXPECT_EQ(store().choices().front().profile, world->p[1]);
    EXPECT_TRUE(delegate->panel()->isVisible());
    // Only the window order's note of an arrival is timed, never the link.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Skips what the first two links logged, so that the checks see only the lines added since the
    // size was taken.
    log.seek(timed);
    const QString added = QString::fromUtf8(log.readAll());
    log.close();
    EXPECT_TRUE(added.contains("order: a link arrived")) << added.toStdString();
    EXPECT_FALSE(added.contains("link arrived:") || added.contains("a.example")) << added.toStdString();
    EXPECT_EQ(pending(), "");
    EXPECT_FALSE(delegate->arrived().contains(own));
    delegate->panel()->orderOut();

    // With an index, the journal lets go of a link at once.
    delegate->open({"https://example.com/c"}, std::nullopt);
    // There is no settle before this check: the link is crossed off within the call that opens it.
    EXPECT_EQ(pending(), "");
}

TEST_F(DelegateTest, ASecondStartWithoutLinksShowsThePanelAtHome) {
    launch();
    settle();
    const QString folder = home.makeFolder("run");
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString socket = folder + "/" + RunningCopy::socketName;
    // Plays the copy that is already running. A hand-off with links goes to the delegate's open,
    // and one without goes to the reopen handler, which is the path tested here.
    HandOffServer server(
        RunningCopy::listen(socket), socket,
        [this](const QStringList& links, std::optional<qint32> sender) { delegate->open(links, sender); },
        [this] { delegate->applicationShouldHandleReopen(); });
    const auto start = [&] {
        // The hand-off waits for the server's answer, and the server answers from this thread's
        // event loop. Called directly it would block the very loop it waits for, so it runs on a
        // thread of its own.
        auto started = std::async(std::launch::async, [&] { return RunningCopy::handOff(socket, {}, 30); });
        // Polls without waiting and turns the event loop, for up to 20 milliseconds at a time,
        // until the other thread has its answer.
        while (started.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        settle();
        return started.get();
    };

    // The mode is set to something other than home first, so that the check below shows the second
    // start brought it back.
    store().setMode(Modes::Search{});
    EXPECT_TRUE(start());
    EXPECT_TRUE(delegate->panel()->isVisible());
    EXPECT_EQ(store().mode(), Mode(Modes::Home{}));
    // Already on screen: nothing changes.
    store().setMode(Modes::Pick{"https://a.example/"});
    EXPECT_TRUE(start());
    EXPECT_TRUE(delegate->panel()->isVisible());
    EXPECT_EQ(store().mode(), Mode(Modes::Pick{"https://a.example/"}));
}

TEST_F(DelegateTest, TheTrayIconTogglesThePanelOrShowsTheMenu) {
    launch();
    settle();
    delegate->toggleFromMenuBar(QSystemTrayIcon::Trigger, Qt::NoModifier);
    EXPECT_TRUE(delegate->panel()->isVisible());
    delegate->toggleFromMenuBar(QSystemTrayIcon::Trigger, Qt::NoModifier);
    EXPECT_FALSE(delegate->panel()->isVisible());

    // Two ways lead to the menu: the context click, and a plain click with Control held.
    for (const auto& [reason, modifiers] : {std::pair(QSystemTrayIcon::Context, Qt::NoModifier),
                                            std::pair(QSystemTrayIcon::Trigger, Qt::ControlModifier)}) {
        // The panel is put on screen first, so that its absence afterwards shows that opening the
        // menu hid it.
        delegate->toggleFromMenuBar(QSystemTrayIcon::Trigger, Qt::NoModifier);
        delegate->toggleFromMenuBar(reason, modifiers);
        EXPECT_FALSE(delegate->panel()->isVisible());
        QMenu* menu = delegate->statusMenu();
        ASSERT_TRUE(menu);
        QStringList titles;
        for (const QAction* action : menu->actions())
            titles << action->text();
        // The empty titles are the separators, which are actions without text.
        EXPECT_EQ(titles,
                  QStringList({"Routing is on: links go to the right profile", "Turn Routing Off", "", "Open Panel",
                               "Settings…", "", "Quit Brevanto"}));
        menu->hide();
        // The hidden menu is deleted later, not at once, so the delegate's pointer to it is empty
        // only after the deletions have been sent.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(delegate->statusMenu());
        // The menu is gone from the icon: a plain click reaches the panel again.
        delegate->toggleFromMenuBar(QSystemTrayIcon::Trigger, Qt::NoModifier);
        EXPECT_TRUE(delegate->panel()->isVisible());
        delegate->panel()->orderOut();
    }
}

TEST_F(DelegateTest, TheSetupAndSettingsWindows) {
    set(PrefsKeys::firstRunDone, false);
    // These pointers are only for looking: each window is handed over in a unique_ptr, so the
    // delegate decides how long it lives.
    std::vector<FakeWindow*> settings;
    FakeWindow* setup = nullptr;
    AppDelegate::Options options;
    options.windows.settings = [&](Store&, Prefs&, std::function<void()>, const QString& start,
                                   std::function<void(AppDelegate::Window*)> closed) {
        auto window = std::make_unique<FakeWindow>();
        window->start = start;
        window->onClosed = std::move(closed);
        settings.push_back(window.get());
        return window;
    };
    options.windows.setup = [&](Store&, Prefs&, std::function<void()>, std::function<void(bool)> ended) {
        auto window = std::make_unique<FakeWindow>();
        window->ended = std::move(ended);
        setup = window.get();
        return window;
    };
    launch(std::move(options));
    // The first run is not done, so the launch itself has made the setup window, without being
    // asked to show it.
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->presented, 1);

    // Finishing setup without the settings: the panel at home.
    setup->ended(false);
    // What the end of setup brings about is checked only after the queue has run, the release of
    // the window included.
    queue.drain();
    EXPECT_TRUE(delegate->prefs().firstRunDone());
    EXPECT_FALSE(delegate->setupWindow());
    EXPECT_TRUE(delegate->panel()->isVisible());
    EXPECT_TRUE(settings.empty());

    delegate->menuOpenSettings();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0]->start, "General");
    EXPECT_FALSE(delegate->panel()->isVisible());
    delegate->showSettings(std::nullopt);   // the same window, forward again
    EXPECT_EQ(settings.size(), 1u);
    // One showing came from the menu and one from the call above, both on the same window.
    EXPECT_EQ(settings[0]->presented, 2);
    // A named tab: a fresh window at that tab.
    delegate->showSettings(QString("Sites"));
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_TRUE(settings[0]->closed);
    EXPECT_EQ(settings[1]->start, "Sites");
    EXPECT_EQ(delegate->settingsWindow(), settings[1]);
    // Closing it lets it go.
    settings[1]->close();
    queue.drain();
    EXPECT_FALSE(delegate->settingsWindow());
}

TEST_F(DelegateTest, TheSettingsWindowOfItsOwn) {
    launch();
    settle();
    delegate->showSettings(QString("Sites"));
    auto* host = dynamic_cast<SettingsHost*>(delegate->settingsWindow());
    ASSERT_TRUE(host);
    // The guarded pointer becomes null when the window is deleted, which is how the last check can
    // tell that it is really gone and not just hidden.
    const QPointer<SettingsWindow> window = host->window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->current(), "Sites");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->width(), 640);

    // Closed by the desktop: the delegate lets go of it, and the window goes.
    QCloseEvent byTheDesktop;
    // The event is delivered directly, so the window has handled it on return. Then come two
    // steps: the drain makes the delegate let go, and the sent deletions destroy the window.
    QCoreApplication::sendEvent(window.data(), &byTheDesktop);
    queue.drain();
    EXPECT_FALSE(delegate->settingsWindow());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(DelegateTest, TheSetupWindowOfItsOwn) {
    set(PrefsKeys::firstRunDone, false);
    launch();
    auto* host = dynamic_cast<SetupHost*>(delegate->setupWindow());
    ASSERT_TRUE(host);
    const QPointer<SetupWindow> window = host->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), "Set Up Brevanto");
    // While setup is open at a first launch the panel stays away; it appears when setup ends.
    EXPECT_FALSE(delegate->panel()->isVisible());

    // Ended by the user: setup is done, the panel shows, and the window goes.
    ASSERT_TRUE(A11y::press(u"Skip setup", window.data()));
    queue.drain();
    EXPECT_TRUE(delegate->prefs().firstRunDone());
    EXPECT_FALSE(delegate->setupWindow());
    EXPECT_TRUE(delegate->panel()->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

TEST_F(DelegateTest, ThePanelsShortcutHidesTheShowingPanel) {
    launch();
    settle();
    ASSERT_TRUE(keys->pressed);
    keys->pressed(keys->ids[0]);
    queue.drain();
    Panel* panel = delegate->panel();
    ASSERT_TRUE(panel->isVisible());
    // While it shows, the panel holds the keyboard: the same press reaches the panel, not the
    // global key, and hides it there.
    QTest::keyClick(panel, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    // Nothing is drained here: the panel handles the key itself and is hidden by the time the key
    // click returns.
    EXPECT_FALSE(panel->isVisible());
    // The global key must show the panel again after that. If hiding it by its own shortcut left
    // the toggle out of step, this press would do nothing visible.
    keys->pressed(keys->ids[0]);
    queue.drain();
    EXPECT_TRUE(panel->isVisible());
    // Another shortcut of the panel's is no toggle.
    QTest::keyClick(panel, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(DelegateTest, ALinkAtTheFirstLaunchAsksInFrontOfSetup) {
    set(PrefsKeys::firstRunDone, false);
    launch();
    settle();
    auto* host = dynamic_cast<SetupHost*>(delegate->setupWindow());
    ASSERT_TRUE(host);
    delegate->open({"https://github.com/acme/api"}, std::nullopt);
    settle();
    // Focus changes arrive as window events, and one may bring about the next, so the loop is
    // turned several times before the focus is read.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(std::holds_alternative<Modes::Pick>(store().mode()));
    Panel* panel = delegate->panel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), panel);

    // Setup takes the keyboard (the window manager focusing it): the picker takes it back.
    host->window()->requestActivate();
    // Setup gaining the focus comes as an event, and the picker's answer may go through the main
    // queue, so each round turns both.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        queue.drain();
    }
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), panel);
    EXPECT_TRUE(host->window()->isVisible());
    // The question itself must survive the change of focus: the same link is still being asked
    // about.
    EXPECT_EQ(store().mode(), Mode(Modes::Pick{"https://github.com/acme/api"}));
}

TEST_F(DelegateTest, QuittingWithSetupOpenKeepsItsPageForTheNextLaunch) {
    set(PrefsKeys::firstRunDone, false);
    launch();
    auto* host = dynamic_cast<SetupHost*>(delegate->setupWindow());
    ASSERT_TRUE(host);
    SetupModel& model = host->window()->model();
    // Makes sure that the index 2 used below is in range: two steps on from the first page lead to
    // the third.
    ASSERT_GE(model.pages().size(), 3);
    model.go(1);
    model.go(1);
    const QString third = model.pages()[2];
    ASSERT_EQ(model.page(), third);

    // The panel's Quit ends the event loop; then the application lets go of the delegate.
    QTimer::singleShot(0, delegate->panel()->content(),
                       [this] { QMetaObject::invokeMethod(delegate->panel()->content(), "quit"); });
    // Blocks until the panel's quit ends the loop, which is why the timer that calls it is set
    // beforehand.
    QCoreApplication::exec();
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The page is saved by its name, not its number, and must be in the defaults once the delegate
    // has gone.
    EXPECT_EQ(defaults()->value(PrefsKeys::setupPage), QVariant(third));

    launch();
    host = dynamic_cast<SetupHost*>(delegate->setupWindow());
    ASSERT_TRUE(host);
    EXPECT_EQ(host->window()->model().page(), third);
    // Quitting is not finishing: had the quit marked the first run as done, setup would not have
    // come back.
    EXPECT_FALSE(delegate->prefs().firstRunDone());
}

TEST_F(DelegateTest, StoreHooksReachTheToastAndThePanel) {
    launch();
    settle();
    delegate->open({"https://example.com/x"}, std::nullopt);
    ASSERT_TRUE(delegate->toast().visible());
    ASSERT_TRUE(delegate->toast().choice());
    EXPECT_EQ(delegate->toast().choice()->url, "https://example.com/x");
    EXPECT_EQ(delegate->toast().why(), store().why(*delegate->toast().choice()));
    ASSERT_TRUE(delegate->toast().undo());
    // The first call fetches the undo action and the second runs it.
    delegate->toast().undo()();   // asks again, with the profile last
    settle();
    EXPECT_EQ(store().mode(), Mode(Modes::Pick{"https://example.com/x"}));
    EXPECT_TRUE(delegate->panel()->isVisible());
    EXPECT_FALSE(delegate->toast().visible());

    store().showKept({"example.com", world->p[0], "it's signed in here", world->p[1], [] {}});
    ASSERT_TRUE(delegate->toast().silence());
    // Silencing does two things: it turns off the preference for these notices and takes the
    // present one off the screen.
    delegate->toast().silence()();
    EXPECT_FALSE(delegate->prefs().browserLinkNotices());
    EXPECT_FALSE(delegate->toast().visible());

    // A link with no profile to go to opened in a browser of its own.
    emit store().showOpenedPlainly("Chromium", "/usr/share/applications/chromium.desktop");
    EXPECT_TRUE(delegate->toast().visible());
    EXPECT_EQ(delegate->toast().plainBrowser(), "Chromium");

    // A copied link names its source; showing the panel hides the toast.
    delegate->panel()->orderOut();
    QGuiApplication::clipboard()->setText("https://other.example/y");
    store().openClipboard();
    settle();
    ASSERT_TRUE(delegate->toast().visible());
    ASSERT_TRUE(delegate->toast().choice());
    EXPECT_EQ(delegate->toast().choice()->url, "https://other.example/y");
    EXPECT_EQ(delegate->toast().why(), store().why(*delegate->toast().choice()));
    // Only the kind is set, as a copied link has no application or profile to name as its sender.
    EXPECT_EQ(delegate->toast().source(), (Toast::Source{Toast::Source::Kind::copied, {}, {}}));
    delegate->toggle(std::nullopt);
    EXPECT_TRUE(delegate->panel()->isVisible());
    EXPECT_FALSE(delegate->toast().visible());

    // A saved helper script clears the banner that asked for it; granted access refreshes.
    Problem helper;
    helper.bold = "The helper script is missing.";
    helper.helper = true;
    // The helper flag marks this banner as the one a saved script answers, and the signal below
    // must clear it.
    store().setProblem(helper);
    emit AppNotices::center().helperSaved();
    EXPECT_FALSE(store().problem());
    const int builds = world->builds;
    emit AppNotices::center().folderGranted();
    settle();
    // Exactly one new index is built for the granted folder; the settle lets it finish before it
    // is counted.
    EXPECT_EQ(world->builds, builds + 1);
}

TEST_F(DelegateTest, TheStoreKnowsThePanelAndThePasteboardAndOutlivesTheDelegateQuietly) {
    launch();
    settle();
    EXPECT_FALSE(store().panelVisible);
    delegate->toggle(std::nullopt);
    // The store's flag follows the panel at once in both directions, with no drain in between.
    EXPECT_TRUE(store().panelVisible);
    delegate->panel()->orderOut();
    EXPECT_FALSE(store().panelVisible);
    QGuiApplication::clipboard()->setText("https://copied.example/z");
    EXPECT_EQ(store().pasteboardText, std::optional<QString>("https://copied.example/z"));

    // Work still running may hold the store after the delegate is gone: what it asks for then
    // reaches nothing.
    const std::shared_ptr<Store> kept = store().shared_from_this();
    // The pointer held above keeps the store alive past its delegate. A connection that outlived
    // the delegate would make one of the signals below run code on an object that is gone.
    delegate.reset();
    emit kept->showPanel();
    emit kept->showToast(Choice::of(world->p[0], "https://example.com/", "", {}));
    emit kept->showKept({"example.com", world->p[0], "it's signed in here", world->p[1], [] {}});
    emit kept->showAppOffer({});
    emit kept->showOpenedPlainly("Chromium", "");
    emit kept->hideToast();
    emit kept->openSetup();
    emit kept->beep();
    QGuiApplication::clipboard()->setText("https://later.example/");
    // The old text stays: with the delegate gone, clipboard changes no longer reach the store.
    EXPECT_EQ(kept->pasteboardText, std::optional<QString>("https://copied.example/z"));
}

TEST_F(DelegateTest, OnlyOurOwnSearchItemsAreOpened) {
    launch();
    settle();
    // The first call has a usable item but a foreign activity, the second the right activity but
    // no item. Both must be refused, and nothing may open.
    EXPECT_FALSE(delegate->continueActivity("com.example.other", QString("profile\tcom.google.Chrome|B")));
    EXPECT_FALSE(delegate->continueActivity(AppDelegate::spotlightActivity, std::nullopt));
    EXPECT_TRUE(world->openings.empty());
    EXPECT_TRUE(delegate->continueActivity(AppDelegate::spotlightActivity, QString("profile\tcom.google.Chrome|B")));
    // An opening without a link is listed as a window, so the item brought up the profile itself
    // and no page.
    EXPECT_EQ(opened(), QStringList({"Beta (window)"}));
}
