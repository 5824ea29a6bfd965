/*
 * Follows a link from the chosen profile to the program that would be started, and checks the
 * single outcome reported back. Most tests build a temporary home with three browsers, replace the
 * workspace, the window system and the script host with recorders, and move a virtual clock by
 * hand, so delays pass at once. Others put a real socket or a real child process at the far end:
 * the hand-off to a running Chromium, and the commands taken from desktop entries. The
 * replacements are global to the process, so whoever installs one has to remove it.
 */
#include "Links/Opener.h"
#include "Links/SafariWindows.h"

#include "BrowserData/Discovery.h"
#include "BrowserData/SimulationSwitch.h"
#include "Platform/MainQueue.h"
#include "Platform/ScriptHost.h"
#include "Platform/WindowSystem.h"
#include "Platform/Workspace.h"
#include "Support/FakeProcesses.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Flattens the three kinds of outcome into one text each, so that whole lists of outcomes can be
// compared and printed.
QString describe(const Opener::Outcome& outcome) {
    if (std::holds_alternative<Opener::Opened>(outcome))
        return "opened";
    if (const auto* instead = std::get_if<Opener::OpenedInstead>(&outcome))
        return "instead: " + instead->reason;
    return "failed: " + std::get<Opener::Failed>(outcome).reason;
}

// Records what would be started; each call is {what, application, arguments...}.
struct RecordingWorkspace : Workspace::System {
    // Calls are noted before any error is returned, so refused ones appear here too.
    QList<QStringList> calls;
    std::optional<QString> launchError;
    std::optional<QString> openError;
    // Every launch hands out this same child, so a test can set its state beforehand and thereby
    // decide how the started program seems to fare.
    std::shared_ptr<Workspace::Child> child = std::make_shared<Workspace::Child>();

    Workspace::Result launch(const QString& application, const QStringList& arguments) override {
        calls << QStringList{"launch", application} + arguments;
        if (launchError)
            return Workspace::Error{*launchError};
        return Workspace::Launched{child};
    }
    Workspace::Result openUrls(const QStringList& urls, const QString& application) override {
        calls << QStringList{"open", application} + urls;
        if (openError)
            return Workspace::Error{*openError};
        // Opening plain links gets a child of its own, so the state set on the shared one doesn't
        // touch the fallback.
        return Workspace::Launched{std::make_shared<Workspace::Child>()};
    }
};

// Which browsers run, whether menus may be clicked, and what is brought forward.
struct Windows : WindowSystem::System {
    // Bundle identifiers of the browsers that count as running.
    QStringList running;
    bool isTrusted = false;
    std::vector<WindowSystem::Window> shown;
    QStringList activated;

    bool trusted() override { return isTrusted; }
    std::optional<qint64> application(const QString& bundleID) override {
        // Any number would do: windows() below ignores it and shows the same windows for every
        // process.
        return running.contains(bundleID) ? std::optional<qint64>(42) : std::nullopt;
    }
    std::optional<std::vector<WindowSystem::Window>> windows(qint64) override { return shown; }
    // Succeeds every time; what matters to the tests is the order and number of the identifiers
    // noted.
    bool activate(const QString& bundleID) override {
        activated << bundleID;
        return true;
    }
};

// Answers every script with the next of its answers (the last one again when they run out).
struct Scripts {
    // Must never become empty, because each run takes the front one. The default makes every
    // script fail as unavailable, so a test has to ask for success.
    std::vector<ScriptHost::Answer> answers{ScriptHost::Error{ScriptHost::notAvailable, "not here"}};
    QStringList run;
    Scripts() {
        // The handler keeps a pointer to this object, so the object must stay where it is, and the
        // destructor has to remove the handler.
        ScriptHost::setForTesting([this](const QString& source) {
            run << source;
            // Copied before the erase below, which would otherwise destroy the answer about to be
            // returned. The last answer is not erased, so a list of one repeats for ever.
            const auto answer = answers.front();
            if (answers.size() > 1)
                answers.erase(answers.begin());
            return answer;
        });
    }
    ~Scripts() { ScriptHost::setForTesting(); }
};

// Three browsers in a temporary home: Chrome (two profiles), Firefox (a profile and one of its
// containers) and Safari (two profiles), with the recording stand-ins in place.
struct World {
    // Declared first because members are initialised in this order and the browsers below make
    // folders in it. For the same reason it is destroyed last.
    TestHome home;
    // Holds back everything that is due later until advance() moves the virtual clock past it.
    MainQueue::ManualQueue queue;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::shared_ptr<Windows> windows = std::make_shared<Windows>();
    Scripts scripts;
    QString chromeApp = home.makeFolder("Applications/Google Chrome.app");
    QString firefoxFolder = home.makeFolder("firefox/abc.default");
    BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", chromeApp, Family::chromium,
                                      home.makeFolder(".config/google-chrome"));
    BrowserPtr firefox = Browser::make("Firefox", "org.mozilla.firefox", home.makeFolder("Applications/Firefox.app"),
                                       Family::firefox, home.makeFolder("firefox"));
    BrowserPtr safari = Browser::make("Safari", "com.apple.Safari", home.makeFolder("Applications/Safari.app"),
                                      Family::safari, home.makeFolder("Library/Safari"));

    World() {
        // The shared pointers are handed over while the members keep their own, so a test can
        // still change and read the recorders.
        Workspace::setForTesting(workspace);
        WindowSystem::setForTesting(windows);
        // A Chromium profile is identified by the name of its folder, which is what later appears
        // after --profile-directory.
        chrome->setProfiles(
            {{"Default", "Home", "", "", home.makeFolder(".config/google-chrome/Default"), {}, {}},
             {"Profile 1", "Work", "", "", home.makeFolder(".config/google-chrome/Profile 1"), {}, {}}});
        // The container shares the folder of its profile. It differs by the "#1" in its identifier
        // and by the container number 1 in the last field, which is empty for ordinary profiles.
        firefox->setProfiles({{firefoxFolder, "default", "", "", firefoxFolder, {}, {}},
                              {firefoxFolder + "#1", "Work container", "", "", firefoxFolder, {}, 1}});
        // The quote in the second name is there to show that names are escaped when they go into a
        // script.
        safari->setProfiles({{"Default", "Personal", "", "", home.path() + "/Library/Safari", {}, {}},
                             {"AB", "Wo\"rk", "", "", home.path() + "/Library/Safari/AB", {}, {}}});
    }
    ~World() {
        // Puts the real systems back. The simulation is cleared here as well, so a test that
        // switches it on doesn't have to, even if it ends early.
        Workspace::setForTesting();
        WindowSystem::setForTesting();
        Simulation::setRoot(std::nullopt);
        Simulation::setOpenOutcome({});
    }

    // Opens, lets the virtual clock run for seconds, and gives every outcome delivered by then.
    QStringList open(const ProfilePtr& profile, const std::optional<QString>& url, bool privately, double seconds = 5) {
        // Shared with the callback, so an outcome delivered after this function has returned still
        // finds a live list.
        auto outcomes = std::make_shared<QStringList>();
        Opener::open(profile, url, privately,
                     [outcomes](const Opener::Outcome& outcome) { *outcomes << describe(outcome); });
        // The default of 5 seconds is enough for the check, 4 seconds after a launch, whether the
        // browser is still running.
        queue.advance(seconds);
        // A list and not a single text, so that an outcome missing or delivered twice shows.
        return *outcomes;
    }
};

const QString theLink = "https://a.example/";

}

TEST(Opener, ArgumentsPerFamily) {
    World world;
    const auto chrome = world.chrome->profiles()[1];
    // Edge is recognised despite the unusual capitals and the ".Beta" ending; otherwise its
    // private switch would come out as Chrome's.
    const auto edge = Browser::make("Edge", "com.Microsoft.EdgeMac.Beta", "", Family::chromium, "/e");
    edge->setProfiles({{"Default", "A", "", "", "/e/Default", {}, {}}});
    // Opera has a third spelling of the private switch, chosen by its identifier as well.
    const auto opera = Browser::make("Opera", "com.operasoftware.Opera", "", Family::chromium, "/o");
    opera->setProfiles({{"Default", "A", "", "", "/o/Default", {}, {}}});
    const ProfilePtr base = world.firefox->profiles()[0];
    const ProfilePtr container = world.firefox->profiles()[1];
    const QString folder = world.firefoxFolder;
    // A profile folder that would read as an option.
    const auto optionLike = Browser::make("Firefox", "org.mozilla.firefox", "", Family::firefox, "/f");
    optionLike->setProfiles({{"-P", "p", "", "", "-P", {}, {}}, {"-P#1", "Work container", "", "", "-P", {}, 1}});
    // For Chromium a "--" goes before the link, so even "-x" can't be read as a switch. Firefox
    // gets the folder "-P" as "./-P" for the same reason. A container link is wrapped in an
    // ext+container address with the inner link percent-encoded, dots included, but a private
    // window or a call without a link drops the container. Safari takes no arguments at all.
    const struct {
        ProfilePtr profile;
        std::optional<QString> url;
        bool privately;
        QStringList expected;
    } cases[] = {
        {chrome, std::nullopt, false, {"--profile-directory=Profile 1"}},
        {chrome, theLink, true, {"--profile-directory=Profile 1", "--incognito", "--", theLink}},
        {chrome, "-x", false, {"--profile-directory=Profile 1", "--", "-x"}},
        {edge->profiles()[0], theLink, true, {"--profile-directory=Default", "--inprivate", "--", theLink}},
        {opera->profiles()[0], std::nullopt, true, {"--profile-directory=Default", "--private"}},
        {base, theLink, false, {"--profile", folder, "--new-tab", theLink}},
        {base, std::nullopt, false, {"--profile", folder}},
        {base, theLink, true, {"--profile", folder, "--private-window", theLink}},
        {container, theLink, true, {"--profile", folder, "--private-window", theLink}},
        {container, std::nullopt, false, {"--profile", folder}},
        {container,
         "https://a.example/x?q=1",
         false,
         {"--profile", folder, "--new-tab", "ext+container:name=Work&url=https%3A%2F%2Fa%2Eexample%2Fx%3Fq%3D1"}},
        {world.safari->profiles()[1], theLink, true, {}},
        {optionLike->profiles()[0], theLink, false, {"--profile", "./-P", "--new-tab", theLink}},
        {optionLike->profiles()[0], theLink, true, {"--profile", "./-P", "--private-window", theLink}},
        {optionLike->profiles()[1], std::nullopt, false, {"--profile", "./-P"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Opener::arguments(*c.profile, c.url, c.privately), c.expected) << c.expected.join(' ').toStdString();
    // Safari offers no private opening here, while a Chromium profile does.
    EXPECT_TRUE(Opener::canOpenPrivately(*chrome));
    EXPECT_FALSE(Opener::canOpenPrivately(*world.safari->profiles()[0]));
}

// Every way open can end, with its outcome text and what it asked of the workspace.
TEST(Opener, OutcomesOfEveryPath) {
    // The table names a profile by kind because the profiles themselves don't exist yet: each case
    // builds its own world.
    enum Pick { chrome, firefox, container, safari, safariSingle };
    const auto profileOf = [](World& world, Pick pick) {
        switch (pick) {
        case chrome:
            return world.chrome->profiles()[1];
        case firefox:
            return world.firefox->profiles()[0];
        case container:
            return world.firefox->profiles()[1];
        case safari:
            return world.safari->profiles()[1];
        // Same application and data as the world's Safari, but with one profile. There is nothing
        // to pick then, so the link can be opened plainly, without the menu script.
        case safariSingle: {
            const auto single =
                Browser::make("Safari", "com.apple.Safari", world.safari->app(), Family::safari, world.safari->data());
            single->setProfiles({{"Default", "Personal", "", "", world.home.path(), {}, {}}});
            return single->profiles()[0];
        }
        }
        // Not reached for the five kinds above, but the lambda needs a return on every path.
        return ProfilePtr();
    };
    const QString menuFailed = "Safari's File menu has no window for \u201cWo\"rk\u201d";
    using Setup = std::function<void(World&)>;
    // An "opened" or "failed" outcome speaks for itself, while "instead" means the link was opened
    // in the browser without the profile, and the text gives the reason. The calls show the
    // attempts in order: a launch followed by an open is a failed first try and its fallback. An
    // empty setup leaves the world as built.
    const struct {
        const char* what;
        Pick pick;
        std::optional<QString> url;
        bool privately;
        Setup setup;
        QString outcome;
        QStringList calls;   // "what arguments...", the application left out
    } cases[] = {
        {"mail link", chrome, "mailto:a@b.example", false, {}, "failed: it isn't a web link", {}},
        {"private Chromium",
         chrome,
         theLink,
         true,
         {},
         "opened",
         {"launch --profile-directory=Profile 1 --incognito -- " + theLink}},
        {"file link",
         chrome,
         "file:///tmp/a.html",
         false,
         {},
         "opened",
         {"launch --profile-directory=Profile 1 -- file:///tmp/a.html"}},
        {"quit at once",
         chrome,
         theLink,
         false,
         [](World& w) { w.workspace->child->setState(Workspace::Child::State::failed); },
         "failed: Chrome quit right after starting",
         {"launch --profile-directory=Profile 1 -- " + theLink}},
        {"handed to a running copy",
         chrome,
         theLink,
         false,
         [](World& w) { w.workspace->child->setState(Workspace::Child::State::succeeded); },
         "opened",
         {"launch --profile-directory=Profile 1 -- " + theLink}},
        {"profile folder deleted",
         chrome,
         theLink,
         false,
         [](World& w) { QDir(w.home.path() + "/.config/google-chrome/Profile 1").removeRecursively(); },
         "instead: the profile no longer exists",
         {"open " + theLink}},
        {"profile folder deleted, no link",
         chrome,
         std::nullopt,
         false,
         [](World& w) { QDir(w.home.path() + "/.config/google-chrome/Profile 1").removeRecursively(); },
         "failed: the profile no longer exists",
         {}},
        {"browser removed",
         chrome,
         theLink,
         false,
         [](World& w) { QDir(w.chromeApp).removeRecursively(); },
         "failed: Chrome isn't installed anymore",
         {}},
        {"spawn refused",
         chrome,
         theLink,
         false,
         [](World& w) { w.workspace->launchError = "chrome couldn't be started"; },
         "instead: chrome couldn't be started",
         {"launch --profile-directory=Profile 1 -- " + theLink, "open " + theLink}},
        {"spawn and fallback refused",
         chrome,
         theLink,
         false,
         [](World& w) {
             // Both ways are refused here, and the outcome names the reason of the launch, not the
             // "no" of the fallback.
             w.workspace->launchError = "chrome couldn't be started";
             w.workspace->openError = "no";
         },
         "failed: chrome couldn't be started",
         {"launch --profile-directory=Profile 1 -- " + theLink, "open " + theLink}},
        {"Firefox container",
         container,
         theLink,
         false,
         {},
         "opened",
         {"launch --profile FOLDER --new-tab ext+container:name=Work&url=https%3A%2F%2Fa%2Eexample%2F"}},
        {"open window raised",
         chrome,
         std::nullopt,
         false,
         [](World& w) {
             // With permission, a running browser and a window whose title ends in the profile's
             // name, a call without a link brings that window forward. The empty list of calls
             // shows that nothing is started.
             w.windows->isTrusted = true;
             w.windows->running = {"com.google.Chrome"};
             w.windows->shown = {{1, WindowSystem::standardWindow, "Inbox \u2013 Work", false}};
             // Gives the profiles the names they have in the browser itself, "Work" being the one
             // in the window title.
             w.home.write(".config/google-chrome/Local State",
                          R"({"profile":{"info_cache":{"Default":{"name":"Home"},"Profile 1":{"name":"Work"}}}})");
         },
         "opened",
         {}},
        {"single Safari profile", safariSingle, theLink, false, {}, "opened", {"open " + theLink}},
        {"Safari without permission",
         safari,
         theLink,
         true,
         {},
         "instead: Picking a Safari profile is not available on Linux",
         {"open " + theLink}},
        {"Safari refused",
         safari,
         theLink,
         false,
         [](World& w) {
             w.windows->isTrusted = true;
             // As the only answer it is repeated for every script. The code -1743 means that macOS
             // refused control, which gets its own explanation in the outcome. The link still
             // reaches Safari through the plain open.
             w.scripts.answers = {ScriptHost::Error{-1743, "refused"}};
         },
         "instead: macOS blocks Brevanto from controlling Safari",
         {"launch", "open " + theLink}},
        {"Safari menu item missing",
         safari,
         theLink,
         false,
         [](World& w) { w.windows->isTrusted = true; },
         "instead: " + menuFailed,
         {"launch", "open " + theLink}},
        {"Safari took no link",
         safari,
         theLink,
         false,
         [](World& w) {
             w.windows->isTrusted = true;
             // The first script, which opens the window, succeeds. The error is then the last
             // answer left, so it meets every later attempt to set the link.
             w.scripts.answers = {QVariant(), ScriptHost::Error{-1, "no"}};
         },
         "instead: Safari didn't take the link in the new window",
         {"launch", "open " + theLink}},
        {"Safari window and link",
         safari,
         theLink,
         false,
         [](World& w) {
             w.windows->isTrusted = true;
             // One success serves both scripts, the menu click and the link, so no fallback is
             // needed.
             w.scripts.answers = {QVariant()};
         },
         "opened",
         {"launch"}},
        {"Safari window, no link",
         safari,
         std::nullopt,
         false,
         [](World& w) {
             w.windows->isTrusted = true;
             // Without a link the work is done as soon as the window is open.
             w.scripts.answers = {QVariant()};
         },
         "opened",
         {"launch"}},
        {"Safari launch refused",
         safari,
         theLink,
         false,
         [](World& w) {
             w.windows->isTrusted = true;
             // When Safari itself can't be launched there is no second try with a plain open, so
             // the outcome is a failure and the launch is the one call.
             w.workspace->launchError = "Safari can't be opened";
         },
         "failed: Safari can't be opened",
         {"launch"}},
    };
    for (const auto& c : cases) {
        // A new world for each case, because the setups delete folders and change the recorders.
        World world;
        // Runs after the world is complete and before anything is opened, so the opener meets the
        // changed state from the start.
        if (c.setup)
            c.setup(world);
        const ProfilePtr profile = profileOf(world, c.pick);
        // Comparing with a list of one also proves that the outcome came exactly once.
        EXPECT_EQ(world.open(profile, c.url, c.privately), QStringList{c.outcome}) << c.what;
        QStringList calls;
        for (QStringList call : world.workspace->calls) {
            // Checks the application on each call, the fallback included, and then takes it out,
            // so the table needs no temporary paths.
            EXPECT_EQ(call[1], profile->browser().app()) << c.what;
            call.removeAt(1);
            // The folder lies in a temporary home with a new name each time, hence the fixed word
            // in its place.
            calls << call.join(' ').replace(world.firefoxFolder, "FOLDER");
        }
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

TEST(Opener, WindowComesForwardAfterTheLaunch) {
    World world;
    auto outcomes = std::make_shared<QStringList>();
    Opener::open(world.chrome->profiles()[1], theLink, false,
                 [outcomes](const Opener::Outcome& outcome) { *outcomes << describe(outcome); });
    // The browser is brought forward 0.3 seconds after the launch, so at 0.29 nothing may have
    // happened yet.
    world.queue.advance(0.29);
    EXPECT_TRUE(world.windows->activated.isEmpty());
    world.queue.advance(0.01);
    EXPECT_EQ(world.windows->activated, QStringList{"com.google.Chrome"});
    // This makes 3.9 seconds since the launch. The next step reaches 4.0, when the child is looked
    // at; its state is never changed here, so the browser counts as still running and the outcome
    // is "opened".
    world.queue.advance(3.6);   // the outcome waits for the running check
    EXPECT_TRUE(outcomes->isEmpty());
    world.queue.advance(0.1);
    EXPECT_EQ(*outcomes, QStringList{"opened"});
}

TEST(Opener, SimulatedWorldLaunchesNothing) {
    World world;
    // With a root set the opener acts as if everything had worked and starts nothing.
    Simulation::setRoot(world.home.path());
    EXPECT_EQ(world.open(world.chrome->profiles()[0], theLink, false), QStringList{"opened"});
    // Replaces the default success with an outcome computed from the profile and link, which lets
    // a simulation show failures as well.
    Simulation::setOpenOutcome([](const Profile& profile, const std::optional<QString>& url) {
        return Opener::Failed{"said " + profile.name() + " to " + url.value_or("nothing")};
    });
    EXPECT_EQ(world.open(world.chrome->profiles()[0], theLink, true),
              QStringList{"failed: said Home to https://a.example/"});
    // The two side entrances have to respect the simulation too, not just open().
    Opener::openPlain(theLink, *world.chrome);
    Opener::openExtensionsPage(world.chrome->profiles()[0]);
    // Lets delayed work come due first; without it the empty lists below would prove little.
    world.queue.advance(5);
    EXPECT_TRUE(world.workspace->calls.isEmpty());
    EXPECT_TRUE(world.scripts.run.isEmpty());
}

namespace {

// A running browser's singleton socket that answers one connection with reply, or, when it hangs,
// says nothing until the client gives up.
struct SingletonPeer {
    // The members come before the constructor's work, so the socket exists by the time the thread
    // is started.
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Filled by the thread, and complete before the reply is sent, so a client that has its answer
    // has also had its whole message recorded.
    QByteArray received;
    std::thread thread;

    // The socket lies in a short folder of /tmp, as Chromium keeps its own.
    QTemporaryDir shortRoot{QStringLiteral("/tmp/brevanto-singleton-XXXXXX")};

    // Plays the browser for the given data folder. The reply is what it sends back; with hangs set
    // it reads the message and then keeps silent.
    SingletonPeer(const TestHome&, const QString& data, const QByteArray& reply, bool hangs = false) {
        const QString folder = shortRoot.path() + "/sock";
        QDir().mkpath(folder);
        // Chromium's own socket folder is open to its owner alone, and this one copies that.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket = folder + "/SingletonSocket";
        // The braces zero the structure, which also supplies the zero byte after the path copied
        // in below. The path has to fit into sun_path, 108 bytes on Linux, which is why the socket
        // is not placed in the longer temporary home.
        struct sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(socket);
        std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
        EXPECT_EQ(::bind(listener, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
        ::listen(listener, 1);
        // The data folder holds just a link to the socket, as in a real Chromium profile, so the
        // client has to follow it.
        QFile::link(socket, data + "/SingletonSocket");
        // Here the target of the link is itself the value, and no file called "cookie" exists. The
        // same value next to the socket shows that both folders belong to one running browser.
        QFile::link("cookie", data + "/SingletonCookie");
        QFile::link("cookie", folder + "/SingletonCookie");
        // Started last, when the socket already listens, so a client can't come too early. The
        // reply and the flag are copied because the constructor's arguments are gone while the
        // thread still runs.
        thread = std::thread([this, reply, hangs] {
            const int fd = ::accept(listener, nullptr, nullptr);
            // accept fails once the destructor shuts the socket down, which ends the thread if no
            // client ever came.
            if (fd < 0)
                return;
            char buffer[4096];
            // Reads until the client closes its sending side; a client that left it open would
            // never get an answer.
            for (ssize_t count; (count = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                received.append(buffer, qsizetype(count));
            if (hangs) {
                // With no events asked for, poll wakes just for a hang-up or an error, so this
                // lasts as long as the client is willing to wait.
                pollfd gone{fd, 0, 0};   // the client's close is a hang-up
                ::poll(&gone, 1, -1);
            }
            ::send(fd, reply.constData(), std::size_t(reply.size()), MSG_NOSIGNAL);
            ::close(fd);
        });
    }
    ~SingletonPeer() {
        ::shutdown(listener, SHUT_RDWR);
        // The thread uses the members of this object, and destroying a std::thread that was not
        // joined would end the program. The shutdown before it wakes a pending accept, so the join
        // can finish.
        thread.join();
        ::close(listener);
    }
};

}

TEST(Opener, RunningChromiumGetsTheCommandLine) {
    // "ACK" means the running browser took the command line. "SHUTDOWN" means it is on its way
    // out, so a launch of its own follows, whose outcome is not due until the running check.
    const struct {
        QByteArray reply;
        bool hangs;
        QStringList outcomes;   // delivered before the running check could
        QString started;        // what the workspace was asked to start, if anything
    } cases[] = {
        {"ACK", false, {"opened"}, ""},
        {"SHUTDOWN", false, {}, "launch"},
        // A browser that takes the command line and never answers is not counted as opened: past
        // the hand-off's wait the fallback opens the link without a profile.
        {"ACK", true, {"instead: Chrome didn't answer"}, "open"},
    };
    for (const auto& c : cases) {
        World world;
        world.windows->running = {"com.google.Chrome"};
        // Has to exist before open(), which looks for the socket in the profile's data folder.
        SingletonPeer peer(world.home, world.chrome->data(), c.reply, c.hangs);
        auto outcomes = std::make_shared<QStringList>();
        Opener::open(world.chrome->profiles()[1], theLink, false,
                     [outcomes](const Opener::Outcome& outcome) { *outcomes << describe(outcome); });
        // The hand-off talks to the socket on a thread of the global pool. Once that is done,
        // drain() delivers what it left on the main queue without moving the virtual clock, so
        // outcomes that need the running check are still absent.
        QThreadPool::globalInstance()->waitForDone();
        world.queue.drain();
        EXPECT_EQ(*outcomes, c.outcomes) << c.reply.constData();
        EXPECT_EQ(world.workspace->calls.size(), c.started.isEmpty() ? 0 : 1) << c.reply.constData();
        if (!c.started.isEmpty() && !world.workspace->calls.isEmpty()) {
            EXPECT_EQ(world.workspace->calls[0].front(), c.started);
        }
        // The length is given because the text holds zero bytes, at which a plain literal would
        // end: 29 characters for the profile switch, 1 zero, 2 dashes and 1 zero make 33. The link
        // follows as the last argument.
        EXPECT_TRUE(peer.received.endsWith(QByteArray("--profile-directory=Profile 1\0--\0", 33) + theLink.toUtf8()));
        // Now the check after a launch comes due as well. Each case must end with exactly one
        // outcome: the launch gets its first, and the other two don't get a second.
        world.queue.advance(5);
        EXPECT_EQ(outcomes->size(), 1) << c.reply.constData();
    }
}

// A Chromium installed the Linux way is known to run by its process, with nothing from the window
// system: it is handed the command line while it runs, and launched once it does not.
TEST(Opener, ARunningChromiumInstalledTheLinuxWayGetsTheCommandLine) {
    // The same installation twice, with and without a process, so the process is what makes the
    // difference.
    for (const bool running : {true, false}) {
        World world;
        // The desktop entry names this program, while the running process belongs to the binary in
        // another folder. The two have to be recognised as one browser.
        const QString wrapper = world.home.program("usr/bin/chromium");
        const QString binary = world.home.program("usr/lib/chromium/chromium");
        const QString entry = world.home.write("usr/share/applications/chromium.desktop",
                                               desktopEntry("Chromium Web Browser", wrapper + " %U"));
        const QString data = world.home.makeFolder(".config/chromium");
        const auto chromium = Browser::make("Chromium", "org.chromium.Chromium", entry, Family::chromium, data);
        chromium->setProfiles(
            {{"Profile 1", "Work", "", "", world.home.makeFolder(".config/chromium/Profile 1"), {}, {}}});
        FakeProcesses processes;
        // The path is resolved first, because a temporary folder may itself be reached through a
        // link and the process table holds the real path.
        if (running)
            processes.add(4242, 1, QFileInfo(binary).canonicalFilePath(), {binary});
        // Exists just in the running case; in the other one there must be no socket to answer.
        std::optional<SingletonPeer> peer;
        if (running)
            peer.emplace(world.home, data, "ACK");
        auto outcomes = std::make_shared<QStringList>();
        Opener::open(chromium->profiles()[0], theLink, false,
                     [outcomes](const Opener::Outcome& outcome) { *outcomes << describe(outcome); });
        // Waits for work on the pool, then runs what it put on the queue.
        QThreadPool::globalInstance()->waitForDone();
        world.queue.drain();
        if (running) {
            EXPECT_EQ(*outcomes, QStringList{"opened"});
            EXPECT_TRUE(world.workspace->calls.isEmpty());
        } else {
            // Asserted before the first call is read, since an empty list has none.
            ASSERT_EQ(world.workspace->calls.size(), 1);
            EXPECT_EQ(world.workspace->calls[0].front(), "launch");
        }
    }
}

TEST(Opener, SafariMenuScript) {
    World world;
    world.windows->isTrusted = true;
    // No answer was set, so each script fails and the opener goes through all its tries. At 0.3
    // seconds apart, ten of them fit into the 5 seconds that open() lets pass.
    world.open(world.safari->profiles()[1], std::nullopt, false);
    ASSERT_EQ(world.scripts.run.size(), 10);   // every try, 0.3 s apart
    // The script looks for the exact title "New ... Window" first and falls back on any item that
    // contains the name, for menus worded differently. The quote in the profile's name appears as
    // \" in the script, or it would end the AppleScript text early.
    EXPECT_EQ(world.scripts.run[0],
              "with timeout of 3 seconds\n"
              "tell application \"System Events\" to tell process \"Safari\"\n"
              "    set m to menu 1 of menu item 1 of menu 1 of menu bar item 3 of menu bar 1\n"
              "    set target to missing value\n"
              "    repeat with i in menu items of m\n"
              "        if name of i is \"New Wo\\\"rk Window\" then set target to i\n"
              "    end repeat\n"
              "    if target is missing value then set target to first menu item of m whose name contains "
              "\"Wo\\\"rk\"\n"
              "    click target\n"
              "end tell\n"
              "end timeout");
    // The same escaping applies to a link, so a quote in it stays part of the address.
    EXPECT_EQ(Opener::Scripts::safariLink("https://a.example/\"x"),
              "tell application id \"com.apple.Safari\" to set URL of current tab of front window to "
              "\"https://a.example/\\\"x\"");
}

TEST(Opener, ExtensionsPageOnlyForChromium) {
    World world;
    // These two ask for something that exists just for Chromium, and must not even start the
    // browser.
    Opener::openExtensionsPage(world.firefox->profiles()[0]);
    Opener::openExtensionsPage(world.safari->profiles()[0]);
    world.queue.advance(10);
    EXPECT_TRUE(world.workspace->calls.isEmpty());

    Opener::openExtensionsPage(world.chrome->profiles()[0]);
    world.queue.advance(10);
    ASSERT_EQ(world.workspace->calls.size(), 1);
    // The last argument is an address made up for this one call. Its eight random-looking hex
    // digits let the script find exactly the tab that was just opened.
    const QString marker = world.workspace->calls[0].last();
    EXPECT_TRUE(QRegularExpression("^http://127\\.0\\.0\\.1:9/add-extension-[0-9A-F]{8}$").match(marker).hasMatch());
    // With no script ever answering true, the search for the tab gives up after 25 tries.
    EXPECT_EQ(world.scripts.run.size(), 25);   // every try, none answering true
    EXPECT_TRUE(world.scripts.run[0].contains("if URL of t is \"" + marker + "\" then"));

    world.scripts.run.clear();
    // The second answer is true, so the search must stop there and leave the third unused, which
    // is what the count of 2 below shows.
    world.scripts.answers = {QVariant(false), QVariant(true), QVariant(false)};
    Opener::openExtensionsPage(world.chrome->profiles()[0]);
    world.queue.advance(10);
    EXPECT_EQ(world.scripts.run.size(), 2);
}

TEST(Opener, PlainOpen) {
    World world;
    Opener::openPlain(theLink, *world.firefox);
    // A script address is dropped without a word: the list below holds the web link alone.
    Opener::openPlain("javascript:alert(1)", *world.firefox);
    EXPECT_EQ(world.workspace->calls, (QList<QStringList>{{"open", world.firefox->app(), theLink}}));
}

// The browser installed the Linux way: its desktop entry's command really runs, with the profile's
// arguments after the entry's own.
TEST(Opener, LaunchesTheDesktopEntrysCommand) {
    TestHome home;
    MainQueue::ManualQueue queue;
    const QString record = home.path() + "/arguments";
    // Writes to a temporary name and renames it at the end, so the record is either absent or
    // complete. The exit status comes from the environment, which the child inherits.
    const QString program = home.write("bin/browser",
                                       "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" "
                                       "\"" + record.toUtf8()
                                           + "\"\nexit \"${BROWSER_STATUS:-0}\"\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The entry's own --class argument has to stay in front, and %U, the place for links, must not
    // reach the program as text.
    const QString entry = home.write(".local/share/applications/my-browser.desktop",
                                     desktopEntry("My Browser", program + " --class=mine %U"));

    // The real workspace, keeping the child it started so the test can wait for its end.
    struct Keeping : Workspace::System {
        std::shared_ptr<const Workspace::Child> child;
        Workspace::Result launch(const QString& application, const QStringList& arguments) override {
            auto result = System::launch(application, arguments);
            if (const auto* launched = std::get_if<Workspace::Launched>(&result))
                child = launched->child;
            return result;
        }
    };
    const auto keeping = std::make_shared<Keeping>();
    Workspace::setForTesting(keeping);
    const auto browser =
        Browser::make("My Browser", "my-browser", entry, Family::chromium, home.makeFolder(".config/my-browser"));
    browser->setProfiles({{"Profile 1", "Work", "", "", home.makeFolder(".config/my-browser/Profile 1"), {}, {}}});

    for (const QByteArray status : {"0", "3"}) {
        // Set before the launch, since a child takes its environment at the start. Status 0 stands
        // for a copy that handed its link over and left; 3 is a failed start.
        qputenv("BROWSER_STATUS", status);
        // Keeps the record of the first round from being read in the second.
        QFile::remove(record);
        auto outcomes = std::make_shared<QStringList>();
        // The $(id) in the link would be replaced if a shell ever read the command, and the record
        // below shows it unchanged.
        Opener::open(browser->profiles()[0], "https://a.example/?q=$(id)", true,
                     [outcomes](const Opener::Outcome& outcome) { *outcomes << describe(outcome); });
        ASSERT_TRUE(keeping->child);
        // The child is a real process, so this waits in real time with a limit, while the opener's
        // own delays remain on the virtual clock.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (keeping->child->state() == Workspace::Child::State::running
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QFile recorded(record);
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        EXPECT_EQ(recorded.readAll(),
                  "--class=mine\n--profile-directory=Profile 1\n--incognito\n--\n"
                  "https://a.example/?q=$(id)\n");
        // Brings the running check due. The child has ended by now, and its status decides between
        // the two outcomes.
        queue.advance(4);
        EXPECT_EQ(*outcomes, QStringList{status == "0" ? "opened" : "failed: My Browser quit right after starting"});
        // Forgets the child, so the assertion in the next round can't be met by this one.
        keeping->child.reset();
    }
    // Both are global to the process and would otherwise reach the tests that follow.
    qunsetenv("BROWSER_STATUS");
    Workspace::setForTesting();
}

// Browsers from Flatpak and Snap start the way their entries start them: the sandbox's launcher
// with the entry's own arguments, then the same profile arguments as a native install.
TEST(Opener, FlatpakAndSnapBrowsersStartThroughTheirOwnLauncher) {
    TestHome home;
    MainQueue::ManualQueue queue;
    FakeProcesses processes;
    home.write(".cache/Brevanto/known-browsers.json", "[]");
    const QString records = home.makeFolder("records");
    // Makes a program that records its own path and its arguments in a file named after its
    // process number. It writes under a name starting with a dot and renames it when done.
    // Directory listings below leave out hidden files, so a record shows up complete or not at
    // all.
    const auto launcher = [&](const QString& relative) {
        const QString program =
            home.write(relative,
                       "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + records.toUtf8() + "/.$$\" && mv \""
                           + records.toUtf8() + "/.$$\" \"" + records.toUtf8() + "/$$\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return program;
    };
    const QString flatpak = launcher("usr/bin/flatpak");
    const QString snap = launcher("snap/bin/firefox");
    // Points the search for desktop entries at the two folders in the temporary home; the object's
    // lifetime bounds the change.
    const ScopedVariable dirs(
        "XDG_DATA_DIRS",
        QFile::encodeName(home.path() + "/flatpak/exports/share:" + home.path() + "/var/lib/snapd/desktop"));
    // The @@u and @@ marks are Flatpak's own and frame the place where links go. They are kept
    // although %U between them disappears, and the profile arguments come after them.
    home.write("flatpak/exports/share/applications/org.chromium.Chromium.desktop",
               desktopEntry("Chromium",
                            flatpak
                                + " run --command=/app/bin/chromium --file-forwarding "
                                  "org.chromium.Chromium @@u %U @@"));
    const QString chromium = home.path() + "/.var/app/org.chromium.Chromium/config/chromium";
    home.makeFolder(".var/app/org.chromium.Chromium/config/chromium/Profile 1");
    // Without this list the folder would have no name to show; it makes "Profile 1" the profile
    // called Work.
    home.write(".var/app/org.chromium.Chromium/config/chromium/Local State",
               R"({"profile":{"info_cache":{"Profile 1":{"name":"Work"}}}})");
    // The command begins with env and an assignment. env then runs the snap program in its place,
    // so the record starts with the path of that program.
    home.write("var/lib/snapd/desktop/applications/firefox_firefox.desktop",
               desktopEntry("Firefox", "env BAMF_DESKTOP_FILE_HINT=firefox_firefox.desktop " + snap + " %u"));
    const QString firefox = home.path() + "/snap/firefox/common/.mozilla/firefox";
    // Path=p is relative to the folder of this file, and the expected argument is the full path
    // made from the two.
    home.write("snap/firefox/common/.mozilla/firefox/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=p\n");
    home.write("snap/firefox/common/.mozilla/firefox/p/places.sqlite", "");

    const auto browsers = discoverBrowsers();
    ASSERT_EQ(browsers.size(), 2u);
    // Matched with the browsers by index, so this relies on Chromium being discovered ahead of
    // Firefox.
    const QStringList expected[] = {
        {flatpak, "run", "--command=/app/bin/chromium", "--file-forwarding", "org.chromium.Chromium", "@@u", "@@",
         "--profile-directory=Profile 1", "--", "https://a.example/"},
        {snap, "--profile", firefox + "/p", "--new-tab", "https://a.example/"},
    };
    for (std::size_t i = 0; i < browsers.size(); ++i) {
        ASSERT_EQ(browsers[i]->profiles().size(), 1u) << browsers[i]->name().toStdString();
        // A record left from the browser before would end the wait below at once and be taken for
        // this one's.
        for (const QFileInfo& old : QDir(records).entryInfoList(QDir::Files))
            QFile::remove(old.filePath());
        auto outcomes = std::make_shared<QStringList>();
        Opener::open(browsers[i]->profiles()[0], "https://a.example/", false,
                     [outcomes](const Opener::Outcome& outcome) { *outcomes << describe(outcome); });
        // A generous real-time limit; the loop ends as soon as the launcher's record appears.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (QDir(records).entryList(QDir::Files).isEmpty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const QStringList started = QDir(records).entryList(QDir::Files);
        // More than one record would mean that the launcher was started twice for a single link.
        ASSERT_EQ(started.size(), 1) << browsers[i]->name().toStdString();
        QFile record(records + "/" + started.front());
        ASSERT_TRUE(record.open(QIODevice::ReadOnly));
        // Empty parts are skipped because the record ends with a line end, which would add one.
        EXPECT_EQ(QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts), expected[i]);
        // The launcher has exited with status 0 or is about to, and either way the running check
        // reports the link as opened.
        queue.advance(4);
        EXPECT_EQ(*outcomes, QStringList{"opened"}) << browsers[i]->name().toStdString();
    }
}
