/*
 * Runs the harness inside the test process against a simulated world in a temporary home, and
 * plays the browser extension's side over a Unix socket. Replies are read from the socket, while
 * side effects are checked through the lines the harness prints. The print callback also quits the
 * event loop, which is how the test wakes to look again. The harness lives in an inner block, so
 * it is destroyed before the global simulation hooks are reset.
 */
#include "Brevanto/BridgeHarness.h"
#include "BrowserData/SimulationSwitch.h"
#include "DesktopApps/DesktopApps.h"
#include "Links/Opener.h"
#include "Simulation/PopularSites.h"
#include "Simulation/Start.h"
#include "Support/ExtensionPeers.h"
#include "Support/GuardedLoop.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <gtest/gtest.h>

TEST(BridgeHarness, ServesTheSimulatedWorldAndTakesCommands) {
    TestHome home;
    const ScopedVariable temp("TMPDIR", home.path().toUtf8());
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    Simulation::start();
    const QString path = home.path() + "/harness/extension.sock";
    const ScopedVariable socket("BV_SOCKET", path.toUtf8());

    GuardedLoop main("BrevantoTests");
    QEventLoop& loop = main.loop;
    QStringList printed;
    // Runs the main loop until the harness has printed the line.
    const auto waitFor = [&](const QString& line) {
        // Each printed line ends one exec() with 0 and the list is checked again. A non-zero exit
        // code or a recorded test failure stops the wait, so the result can be false.
        while (!printed.contains(line) && loop.exec() == 0 && !::testing::Test::HasFailure()) {
        }
        return printed.contains(line);
    };

    {
        // The callback holds references to printed and loop, so both must be declared outside this
        // block to outlive the harness.
        BridgeHarness::Harness harness([&](const QString& line) {
            printed.append(line);
            loop.quit();
        });
        ASSERT_TRUE(waitFor("bridge ready on " + path)) << printed.join('\n').toStdString();

        const int fd = Unix::connectToServer(path);
        ASSERT_GE(fd, 0);
        LinePeer extension(fd);
        // Incoming bytes print nothing, so this notifier is what ends the plain loop.exec()
        // further down.
        QSocketNotifier answered(fd, QSocketNotifier::Read);
        QObject::connect(&answered, &QSocketNotifier::activated, &loop, [&] { loop.quit(); });

        extension.send({{"hello", "unknown-0123456789abcdefgh"}, {"version", "0.2.0"}});
        ASSERT_TRUE(waitFor("hello from an unknown profile"));
        const auto hello = extension.next();
        ASSERT_TRUE(hello);
        EXPECT_EQ(hello->value("app"), true);
        EXPECT_EQ(hello->value("profile"), QJsonValue::Null);
        EXPECT_TRUE(hello->contains("off"));

        extension.send({{"id", 1}, {"route", "https://example.com/"}, {"wait", 1500}});
        loop.exec();
        const auto reply = extension.next();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->value("id"), 1);
        EXPECT_EQ(reply->value("moved"), false);
        EXPECT_TRUE(reply->value("why").isString());
        EXPECT_TRUE(reply->contains("off"));

        printed.clear();
        // Of five commands three are acknowledged: "nothing" and the capitalised "Opens work"
        // print no line. "opens work" must follow "opens fail", because the openings below expect
        // success.
        for (const char* line : {"nothing", "opens fail", "Opens work", "opens work", "open"})
            harness.command(line);
        EXPECT_EQ(printed, (QStringList{"did: opens fail", "did: opens work", "did: open"}));

        // Openings work and are recorded with the link and the profile, until the test says they fail.
        const auto outcome = Simulation::openOutcome();
        ASSERT_TRUE(outcome);
        const BrowserPtr chrome = Browser::make("Chrome", "com.google.Chrome", "", Family::chromium, "/x");
        chrome->setProfiles({{"Default", "Home", "", "", "/x/Default", {}, {}}});
        const Profile& profile = *chrome->profiles().front();
        printed.clear();
        EXPECT_EQ(outcome(profile, "https://example.com/a"), (Opener::Outcome{Opener::Opened{}}));
        EXPECT_EQ(outcome(profile, std::nullopt), (Opener::Outcome{Opener::Opened{}}));
        // The outcome function fetched earlier now fails too, so it consults the current setting
        // on each call.
        harness.command(BridgeHarness::failOpens);
        EXPECT_EQ(outcome(profile, "https://example.com/b"), (Opener::Outcome{Opener::Failed{"the test said so"}}));
        // The failed opening of /b leaves no line of its own.
        EXPECT_EQ(printed,
                  (QStringList{"opened https://example.com/a in " + profile.label(),
                               "opened a window in " + profile.label(), "did: opens fail"}));
        EXPECT_EQ(DesktopApps::owner("sim-notes"), (DesktopApp{"sim.sim-notes", "Sim notes", "/Applications"}));
        EXPECT_EQ(DesktopApps::owner("notes"), std::nullopt);
    }

    // These hooks are global to the process and would otherwise carry over into later tests.
    Simulation::setOpenOutcome({});
    DesktopApps::setOwner({});
    Simulation::setRoot(std::nullopt);
}
