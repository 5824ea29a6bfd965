// The self-test of the built program, run as a user runs it from a shell: in a home of its own,
// with the simulated world's lists in its cache and no display.

#include "Simulation/PopularSites.h"
#include "Support/TestHome.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// The checks of the run, in order.
const QStringList checks{
    "simulated profiles",
    "spotlight: a profile and its sites",
    "spotlight: ids round-trip",
    "spotlight: a picked site opens in its profile",
    "clipboard card starts on the predicted profile",
    "a copied link's toast says it was copied",
    "the last-link line names a file, not its path",
    "copied link opens at once",
    "clipboard pick learned without a source app",
    "a pick keeps the link's path",
    "forget one site",
    "one pick on the org beats three on another org",
    "…and it is the path's pick",
    "a pick and an undo on other orgs count half each",
    "first run stays when another app takes the focus",
    "…and floats again when you come back to it",
    "the panel shows home before setup is done",
    "a link before setup is done gets the picker",
    "setup opens at its content's size",
    "setup starts at step 1, on the two permissions",
    "setup's first page has Skip setup and Next, but no Back",
    "Back goes to the page before",
    "Next goes through every page in order",
    "every setup page has its own title",
    "setup has an extension page only for a browser it can be added to",
    "every setup page fits on a 13-inch MacBook Air",
    "setup's last page is All set, with Start, Back and Open Settings but no Skip setup",
    "just pressing Next keeps every default",
    "Back on the last page goes to the page before",
    "…and Next comes back to All set",
    "setup hasn't ended before Start",
    "Start ends setup once, and closes it",
    "Open Settings ends setup once, and says to open Settings",
    "Skip setup on step 1 ends it once, with the defaults",
    "Skip setup on step 3 ends it once, with the defaults",
    "a relaunch reopens setup on the page it was on",
    "…where Back still goes to the page before",
    "…and Skip setup still ends it once",
    "setup that ended starts at step 1 the next time",
    "closing setup ends it, keeping the defaults",
    "panel shows over full-screen apps",
    "the toast stays while the pointer is on it",
    "…and goes once it leaves",
    "a click on the toast dismisses it",
    "toast shows over full-screen apps",
    "showing the panel keeps your app in front",
    "panel sized to home",
    "click selects profile 3",
    "click selects profile 2",
    "click selects profile 1",
    "search github → Work (Acme)",
    "typed “lin” → linear.app",
    "clearing search goes home",
    "page search is off until you turn it on",
    "turning page search on builds it",
    "“roadmap” finds the Q3 roadmap doc in Work (Acme)",
    "“expense policy” finds the bookmark in Work (Acme), though it was never visited",
    "with page search on, a service still comes first",
    "turning page search off drops the page rows at once",
    "⌘A selects the search text",
    "⌘X, ⌘C, ⌘V have menu items",
    "picker lists every profile",
    "the picker scrolls past 12 profiles",
    "a rebuild keeps a Try again banner",
    "a rebuild shows the blocked banner",
    "a closed blocked banner stays closed",
    "…until another profile is blocked",
    "an extension older than the app works with says how to update it, once; a current one doesn't",
    "⌃⌥Space taken by input sources is flagged",
    "…not when that's turned off",
    "a shortcut used twice is flagged",
    "a cancelled Undo counts nothing",
    "Undo then another profile counts against the first",
    "a link that comes in while the picker is up waits its turn",
    "…and gets the picker when this one closes",
    "sign-in link → Client (Northwind)",
    "with “Say where each link went” off, a link opens without a notice",
    "command-line sign-in asks",
    "…then remembers the pick (",
    "tracking removed",
    "managed rules: by email domain, name and key",
    "launch notice: last-used profile",
    "launch notice: Couldn't open",
    "a typed site becomes the site a rule is kept under",
    "…and what isn't a site doesn't",
    "without a rule, the link goes by the ranking",
    "a rule added by hand sends the site to its profile",
    "a rule for Slack sends its links to that profile",
    "…links from another app go by the ranking",
    "…and so does a copied link",
    "…a rule carried over by name matches the app too",
    "a site's own rule comes before the app's",
    "a second rule for the same app replaces the first",
    "the menu bar menu offers to turn routing off",
    "with routing off a link opens in your browser as it is: no profile picked, no picker, no notice",
    "…the panel says so, and why links clicked in a browser stay",
    "…a link clicked in a browser stays where it is",
    "…a profile picked in the panel still opens",
    "…and it stays off after a relaunch",
    "turned on again, links route",
    "the switch in the panel's footer turns routing off",
    "…and on again",
    "a link clicked with ⇧ held gets the picker, though a rule says where it goes",
    "…not with “Hold ⇧ to choose the profile” off",
    "⇧ opens the link in a private window of the profile",
    "…and nothing is learned from it, nor a rule made",
    "…Safari has no private window to ask for: a normal one",
    "a hidden profile has no tile in the panel",
    "…and no card in the picker for a site it never used",
    "…but a rule still sends links there",
    "shown again, its tile is back",
    "a Spotify link goes to a browser profile while nothing is learned",
    "a page handing off to Spotify teaches its links, and offers the app once",
    "…and until you say so, its links still go to a browser profile",
    "turned on, it opens in the Spotify app: no profile, no picker",
    "…not the site's other pages",
    "…nor albums, until a page shows how",
    "a second example makes it one rule for tracks and albums, with no second offer",
    "a link type no app here opens teaches nothing",
    "a meeting app the browser already opens without asking is on once learned",
    "…and an app no longer on this Mac doesn't take its links",
    "an app the site's own file names, by its signing team, is its app; a look-alike and a windowless helper aren't",
    "its link format comes from one of your pages the site says it opens, read once, with no visit needed",
    "so a Linear issue opens in the app straight away, and a notice says so once, with a way back",
    "…the notice only the first time",
    "Use the browser instead turns it off for good",
    "an app that claims a site's links takes them from the start",
    "…and once you turn it off, they go to a browser profile",
    "…and stay off, though the site still vouches for it; its pages aren't read again within the week",
    "the rules file names profiles by browser, name and email, not by this Mac's folders",
    "importing it on another computer brings the site rule, the app rule and the pick",
    "…and a second import counts no pick twice",
    "a file from Windows matches profiles by browser and name, and says which it couldn't place",
    "a file that isn't a rules file is refused",
    "brevanto://open with a profile opens the link there, with the notice",
    "…and teaches nothing: any app can send one",
    "…a profile by its name, in a private window",
    "…without a profile it's routed like a clicked link",
    "…a profile that isn't there asks in the picker",
    "brevanto://search shows the panel with the results",
    "brevanto://panel shows the panel",
    "brevanto://open with only a profile opens a window of it",
    "…a name that fits two profiles shows the panel instead of guessing",
    "…and a link that isn't a web link does nothing",
    "“Find the profile for a site” gives the profile the site is used in, and opens nothing",
    "…your rule for the site comes first",
    "…a site no profile used gives the picker's first profile, and what isn't a site gives none",
    "the Shortcuts profile list has every profile, each by its key",
    "design: with nothing copied, home shows the tip",
    "design: a copied link gets the card with Choose…",
    "design: Choose… opens the picker for the copied link",
    "design: the picker's checkbox names the profile",
    "…and follows the highlight",
    "…and ticks",
    "…and the rule goes to the profile opened",
    "design: 2 in the picker opens the second card",
    "design: VoiceOver can open a profile from the rail",
    "design: the ••• menu has Refresh Profiles ⌘R and Quit ⌘Q",
    "…and Refresh Profiles reads the browsers again",
    "design: the footer names Settings… with its shortcut",
    "design: faded profiles say why",
    "design: reasons read as phrases",
    "design: with no match at all nothing fades",
    "design: colours Automatic reach the theme",
    "design: colours Full Colour reach the theme",
    "design: colours Colour-Blind Friendly reach the theme",
    "design: colours Fewer Colours reach the theme",
    "design: Automatic is full colour unless Differentiate Without Colour is on",
    "design: pop-up values in title case",
    "design: settings › General has Profile order, Colours, Open Setup",
    "design: settings › General has its shortcut recorders",
    "design: settings › General uses system switches",
    "design: a General switch changes its setting",
    "design: settings › Links has Route links to the right profile, Say where each link went",
    "design: settings › Links has its shortcut recorders",
    "design: settings › Links uses system switches",
    "design: Links has the default browser",
    "design: the Links switch turns routing off",
    "settings › General: every switch draws its knob",
    "settings › General: the window fits its content",
    "settings › Links: every switch draws its knob",
    "settings › Links: Accessibility asks for Allow exactly when macOS hasn't allowed it",
    "settings › Links: the window fits its content",
    "settings › Extension: every switch draws its knob",
    "settings › Extension: the window fits its content",
    "settings › Sites: every switch draws its knob",
    "settings › Sites: the window fits its content",
    "settings › Privacy: every switch draws its knob",
    "settings › Privacy: the window fits its content",
    "settings › Privacy: every switch draws its knob",
    "settings › Privacy: the window fits its content",
    "settings › Sites: every switch draws its knob",
    "settings › Sites: the window fits its content",
    "settings › Extension: every switch draws its knob",
    "settings › Extension: the window fits its content",
    "settings › Links: every switch draws its knob",
    "settings › Links: Accessibility asks for Allow exactly when macOS hasn't allowed it",
    "settings › Links: the window fits its content",
    "settings › General: every switch draws its knob",
    "settings › General: the window fits its content",
    "settings tabs switched",
    "⌃Tab and ⌘⇧[ switch settings tabs",
    "settings: the knob check found switches",
    "settings closed frees its views",
    "VoiceOver: every control has a name",
    "colours: fewer colours redraws the open panel",
    "colours: fewer colours has no green or red",
    "colours: colour-blind has no green or red",
    "colours: badges get icons",
    "colours: full colour is back",
};

// What the program's self-test runs with: a home of its own with the seed lists, no display.
QProcessEnvironment runEnvironment(const TestHome& home, const QString& temporary, bool sanitized) {
    // Starts from the caller's environment, so that what the program needs from it, such as
    // library paths, still arrives. Below, the values that tie a run to the user's home or desktop
    // are replaced or removed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    // The program builds its simulated world under TMPDIR, so callers pass this same folder to
    // worldOf. A temporary folder for each home also keeps runs apart: the world's name holds only
    // the user's id, and two runs in one shared folder would use the same world.
    environment.insert("TMPDIR", temporary);
    // Set although it is the usual place under HOME: an XDG_CACHE_HOME inherited from the caller
    // would take precedence, and the program would look for the seed lists in the wrong cache.
    environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    environment.insert("BV_LOGS", home.makeFolder("logs"));
    // The mode chooses the offscreen platform itself, and the X stand-ins must find no desktop.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    if (sanitized) {
        // The slow unwinder gives whole stacks even through libraries built without frame
        // pointers. Filling up to 4096 bytes of each freed block makes code that is not
        // instrumented read a pattern there, rather than old values that still look right.
        environment.insert("ASAN_OPTIONS", "fast_unwind_on_malloc=0:max_free_fill_size=4096");
        // The path is joined to the text at compile time, so the macro has to be a string literal.
        environment.insert("LSAN_OPTIONS", "suppressions=" BREVANTO_LSAN_SUPPRESSIONS);
    }
    return environment;
}

QString worldOf(const QString& temporary) {
    // For user 1000 and a temporary folder /t/tmp this gives /t/tmp/Brevanto-simulation-1000. The
    // program makes the name itself, so the two must stay the same; passesOnce checks this against
    // the folder the program prints.
    return temporary + "/Brevanto-simulation-" + QString::number(::getuid());
}

// One run of the program's self-test in a fresh home of its own, checked line by line.
void passesOnce(const QString& program, bool sanitized) {
    TestHome home;
    // The call is given only where the lists come from, not where they go, so the test home has to
    // be in place before it.
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    const QString temporary = home.makeFolder("tmp");
    const QProcessEnvironment environment = runEnvironment(home, temporary, sanitized);

    // Through a shell that stays the program's parent: the command-line sign-in check needs a
    // sender that descends from one.
    QProcess process;
    process.setProcessEnvironment(environment);
    // The first argument after the script becomes $0, and the quotes keep a path with spaces in
    // one piece. The exit after the program matters too: given a single command, a shell may
    // replace itself with it, and the program would no longer have a shell as its parent. It also
    // hands the program's status on.
    process.start("/bin/sh", {"-c", "\"$0\" --simulate --selftest; exit $?", program});
    // While it waits, QProcess keeps taking in both output channels, so the program cannot get
    // stuck on a full pipe. A failed ASSERT leaves only this function and not the test that called
    // it, so a caller that repeats the run has to look for failures itself.
    ASSERT_TRUE(process.waitForFinished(280000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // A crash is a signal, not an exit status.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << out.toStdString() << err.toStdString();
    // The shell reports a program that died of a signal as 128 plus the signal's number, for
    // example 139 for SIGSEGV, which is 11. The status read here therefore covers such an end as
    // well as failed checks.
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << err.toStdString();

    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    // One line for each check and one for the closing message. The count is asserted before the
    // loop because the loop indexes the lines by the position of the check: a missing line would
    // run past the end, and one line too many would shift every comparison after it.
    ASSERT_EQ(lines.size(), checks.size() + 1) << out.toStdString();
    // Both the order and the repeats count: the settings tabs are gone through forwards and then
    // back, so their names stand in the list twice. Only the start of a line is compared, since a
    // detail may follow the name; that is why one name in the list can end in an open bracket.
    for (qsizetype at = 0; at < checks.size(); ++at)
        EXPECT_TRUE(lines[at].startsWith("ok    " + checks[at])) << lines[at].toStdString();
    EXPECT_EQ(lines.last(), "All checks passed.");

    const QString world = worldOf(temporary);
    // The message belongs on the error channel, where it does not disturb the count of check
    // lines, and must come exactly once: a second one would mean that the world was set up twice.
    EXPECT_EQ(err.count("Simulated browser data in " + world + "\n"), 1) << err.toStdString();
    // The folder has to be there for the next two checks to mean anything. If the world lay
    // somewhere else, the suite files would be missing from this path even if the run had left
    // them behind.
    EXPECT_TRUE(QFileInfo::exists(world + "/Library/Preferences"));
    EXPECT_FALSE(QFileInfo::exists(world + "/Library/Preferences/com.quorvel.brevanto.selftest.plist"));
    EXPECT_FALSE(QFileInfo::exists(world + "/Library/Preferences/com.quorvel.brevanto.selftest.managed.plist"));
}

}

// A run that dies of a signal halfway, or is asked to end (SIGTERM, Ctrl+C), says so, naming the
// signal and the last check, takes its suite with it and ends as the signal ends it.
TEST(SelfTest, AFatalSignalSaysSoAndLeavesNoSuite) {
    // The number is what gets sent, the name what the program must print. The first stands for a
    // crash, the other two for a request to end, and all three must finish in the same way.
    const struct {
        int number;
        const char* name;
    } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each signal gets a fresh home, so a suite file left behind after one cannot be mistaken
        // for that of the next.
        TestHome home;
        Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
        const QString temporary = home.makeFolder("tmp");
        // Looked for twice: halfway it must exist, and after the signal it must be gone.
        const QString suiteFile = worldOf(temporary) + "/Library/Preferences/com.quorvel.brevanto.selftest.plist";

        QProcess process;
        process.setProcessEnvironment(runEnvironment(home, temporary, true));
        // As from a terminal: a test run in the background must not hand its ignored Ctrl+C on.
        process.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
        // Started directly and not through a shell as in passesOnce: the signal has to reach the
        // program itself, and the exit status has to be the program's own rather than a number a
        // shell made of it.
        process.start(BREVANTO_EXECUTABLE, {"--simulate", "--selftest"});
        ASSERT_TRUE(process.waitForStarted());
        // Past first-run setup, which writes the suite.
        QString out;
        // The text ends in a newline, so it is found only once the whole line has come through.
        const QString halfway = "ok    panel sized to home\n";
        // Output comes in pieces that may end in the middle of a line, so the search runs over all
        // that was collected and not over the latest piece. A second without output is no failure,
        // only another turn. If the program ends early the loop stops too, and the assertion after
        // it shows what was printed.
        while (!out.contains(halfway) && process.state() == QProcess::Running) {
            process.waitForReadyRead(1000);
            out += QString::fromUtf8(process.readAllStandardOutput());
        }
        ASSERT_TRUE(out.contains(halfway)) << out.toStdString();
        // Without this, the file's absence at the end would prove nothing, as it might not have
        // been written at all.
        EXPECT_TRUE(QFileInfo::exists(suiteFile));

        ::kill(pid_t(process.processId()), c.number);
        ASSERT_TRUE(process.waitForFinished(60000));
        // The program goes on with its checks until the signal arrives, so more lines may follow
        // the halfway one. Which check was the last is therefore not known beforehand and is read
        // from the output below.
        out += QString::fromUtf8(process.readAllStandardOutput());
        // QProcess reports CrashExit only when a signal ended the process. A program that caught
        // the signal, cleaned up and then left with an ordinary exit code would fail here.
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);

        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        // The crash line must be the last and the line of the last check the one before it, so at
        // least two are needed before indexing from the end.
        ASSERT_GE(lines.size(), 2);
        const QString before = lines[lines.size() - 2];
        ASSERT_TRUE(before.startsWith("ok    ") || before.startsWith("FAIL  ")) << before.toStdString();
        // Both prefixes are six characters long, so mid(6) leaves the name and any detail, and
        // section keeps what stands before the first colon and space. A line "FAIL  panel sized to
        // home: 300" would give "panel sized to home".
        const QString name = before.mid(6).section(": ", 0, 0);
        EXPECT_EQ(lines.last(), QString("CRASH  ") + c.name + " after the check “" + name + "”");
        // A run that was cut short has no result, so neither of the closing messages may appear.
        EXPECT_FALSE(out.contains("check(s) failed") || out.contains("All checks passed."));
        EXPECT_FALSE(QFileInfo::exists(suiteFile));
        EXPECT_FALSE(QFileInfo::exists(suiteFile + ".lock"));
    }
}

TEST(SelfTest, PassesOnTheBuiltProgram) {
    // The path is fixed when the tests are built, and this program runs with the sanitizer
    // options, unlike the release one below, whose path comes from the environment at run time.
    passesOnce(BREVANTO_EXECUTABLE, true);
}

// The program users run is the optimised one, whose faults the sanitizers cannot see inside Qt
// (freed memory there is read unchecked): it must pass every time, not once in a while.
TEST(SelfTest, PassesOnTheReleaseProgramThreeTimesInARow) {
    const QString program = qEnvironmentVariable("BREVANTO_RELEASE_PROGRAM");
    // Unset, the test is skipped rather than failed, so the suite can also be run by hand without
    // a release build. A name that is set but cannot be run is a failure, as the assertion after
    // this shows: otherwise a wrong path would go unnoticed.
    if (program.isEmpty())
        GTEST_SKIP() << "BREVANTO_RELEASE_PROGRAM names no program (`make test` sets it)";
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
    // Each run makes a home of its own inside passesOnce, so nothing carries over from one to the
    // next, and a run that fails after one that passed points to timing or memory rather than to
    // leftover files.
    for (int run = 1; run <= 3; ++run) {
        // Adds the number of the run to the messages of failures inside passesOnce, which would
        // otherwise read the same for all three.
        SCOPED_TRACE(run);
        passesOnce(program, false);
        // passesOnce returns nothing, and its assertions end only itself, so the failure is asked
        // for here. Stopping at the first one keeps its output from being buried and saves further
        // runs, each of which may take up to 280 s.
        if (::testing::Test::HasFailure())
            break;
    }
}
