// The self-test of the built program, run as a user runs it from a shell: in a home of its own,
// with the simulated world's lists in its cache and no display.

#include "Simulation/PopularSites.h"
#include "Support/TestHome.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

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
    "a rebuild keeps a Try again banner",
    "a rebuild shows the blocked banner",
    "a closed blocked banner stays closed",
    "…until another profile is blocked",
    "an extension older than the app works with says how to update it, once; a current one doesn't",
    "a link that comes in while the picker is up waits its turn",
    "…and gets the picker when this one closes",
    "sign-in link → Client (Northwind)",
    "with “Say where each link went” off, a link opens without a notice",
    "command-line sign-in asks",
    "…then remembers the pick (",
    "tracking removed",
};

}

TEST(SelfTest, PassesOnTheBuiltProgram) {
    TestHome home;
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    const QString temporary = home.makeFolder("tmp");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("TMPDIR", temporary);
    environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    environment.insert("BV_LOGS", home.makeFolder("logs"));
    // The mode chooses the offscreen platform itself, and the X stand-ins must find no desktop.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    environment.insert("ASAN_OPTIONS", "fast_unwind_on_malloc=0");
    environment.insert("LSAN_OPTIONS", "suppressions=" BREVANTO_LSAN_SUPPRESSIONS);

    // Through a shell that stays the program's parent: the command-line sign-in check needs a
    // sender that descends from one.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start("/bin/sh", {"-c", "\"$0\" --simulate --selftest; exit $?", BREVANTO_EXECUTABLE});
    ASSERT_TRUE(process.waitForFinished(280000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << err.toStdString();

    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), checks.size() + 1) << out.toStdString();
    for (qsizetype at = 0; at < checks.size(); ++at)
        EXPECT_TRUE(lines[at].startsWith("ok    " + checks[at])) << lines[at].toStdString();
    EXPECT_EQ(lines.last(), "All checks passed.");

    const QString world = temporary + "/Brevanto-simulation-" + QString::number(::getuid());
    EXPECT_EQ(err.count("Simulated browser data in " + world + "\n"), 1) << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(world + "/Library/Preferences"));
    EXPECT_FALSE(QFileInfo::exists(world + "/Library/Preferences/com.quorvel.brevanto.selftest.plist"));
}
