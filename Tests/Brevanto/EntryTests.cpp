#include "Brevanto/Entry.h"
#include "Platform/Bundle.h"
#include "Simulation/PopularSites.h"
#include "Support/Bundles.h"
#include "Support/TestHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct Finished {
    int status;
    QString out;
    QString err;
};

Finished run(const QString& program, const QStringList& arguments = {},
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The environment of a run whose caches and temporary files stay inside the test's home.
QProcessEnvironment inside(const TestHome& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    environment.insert("TMPDIR", home.path());
    return environment;
}

}

TEST(Entry, TheBundleNamesTheProgram) {
    const QString executable = BREVANTO_EXECUTABLE;
    const auto bundle = Bundle::containing(executable);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->endsWith("/Brevanto.app"));
    const auto info = Bundle::infoDictionary(*bundle);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->value("CFBundleIdentifier").toString(), "com.quorvel.brevanto");
    EXPECT_EQ(info->value("CFBundleExecutable").toString(), "Brevanto");
}

TEST(Entry, WithoutABundleItPrintsTheModesAndFails) {
    TestHome home;
    const QString copy = home.path() + "/Brevanto";
    ASSERT_TRUE(QFile::copy(BREVANTO_EXECUTABLE, copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    for (const QStringList& arguments : {QStringList{}, QStringList{"--nothing"}}) {
        const Finished result = run(copy, arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, QString(Entry::usageLine) + "\n");
    }
}

TEST(Entry, SimulateWithoutListsFailsWithStatusOne) {
    // An empty cache on a machine without a network: the first list cannot be had.
    TestHome home;
    const Finished result = run(BREVANTO_EXECUTABLE, {"--simulate", "--find", "x"}, inside(home));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Couldn't fetch the Tranco list; the simulator needs the internet once a week.\n");
    EXPECT_TRUE(result.out.isEmpty());
}

TEST(Entry, ArgumentRules) {
    TestHome home;
    const QString app = "The menu-bar application is not in this build.\n";
    const struct {
        QStringList arguments;
        int status;
        QString err;
    } cases[] = {
        {{"--find"}, 2, "--find needs an argument; see the list at the top of main.\n"},
        {{"--route"}, 2, "--route needs an argument; see the list at the top of main.\n"},
        // The link checks need their argument.
        {{"--clean"}, 2, "--clean needs an argument; see the list at the top of main.\n"},
        {{"--expand"}, 2, "--expand needs an argument; see the list at the top of main.\n"},
        {{"--origin"}, 2, "--origin needs an argument; see the list at the top of main.\n"},
        // Inside its bundle, a process that asks for no mode is the application.
        {{}, 2, app},
        {{"--browsers", "extra"}, 2, app},
        {{"--profiles", "extra"}, 2, app},
        // A mode counts only in first place.
        {{"--bridge", "--browsers"}, 2, app},
        {{"--bridge"}, 2, app},
        {{"--snapshot"}, 2, app},
        {{"--snapshot", "/tmp/shots"}, 2, "--snapshot is not in this build.\n"},
        // The host starts are tested with the host (HostStartTests); another add-on is no host start.
        {{"/x/com.quorvel.brevanto.json", "someone@else.example"}, 2, app},
        // The self-test always runs against the simulated world, which cannot be made here.
        {{"--selftest"}, 1, "Couldn't fetch the Tranco list; the simulator needs the internet once a week.\n"},
    };
    for (const auto& c : cases) {
        const Finished result = run(BREVANTO_EXECUTABLE, c.arguments, inside(home));
        EXPECT_EQ(result.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, c.err) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty()) << c.arguments.join(' ').toStdString();
    }
}

TEST(Entry, LinkChecksRunBeforeDiscovery) {
    // No short-link list and no network: nothing is short, and no request goes out.
    TestHome home;
    const struct {
        QStringList arguments;
        QString out;
    } cases[] = {
        {{"--expand", "https://example.org/x"}, "Not a known short-link site; no request sent.\n"},
        {{"--expand", "https://a.example/", "more"}, "Not a known short-link site; no request sent.\n"},
        {{"--origin", "12a"}, "not from a command line\n"},
        {{"--origin", "+1"}, "not from a command line\n"},
    };
    for (const auto& c : cases) {
        const Finished result = run(BREVANTO_EXECUTABLE, c.arguments, inside(home));
        EXPECT_EQ(result.status, 0) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.out, c.out) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, "") << c.arguments.join(' ').toStdString();
    }
}

TEST(Entry, CleanRunsOfflineBeforeDiscovery) {
    // An empty cache and no network: the built-in rule list.
    TestHome home;
    const Finished result =
        run(BREVANTO_EXECUTABLE, {"--clean", "https://a.example/p?id=1&utm_source=x", "a@b.example"}, inside(home));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "https://a.example/p?id=1\n");
    EXPECT_EQ(result.err, "");
}

TEST(Entry, ModesRunOnTheSimulatedWorld) {
    TestHome home;
    Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
    const auto simulated = [&](const QStringList& arguments) {
        const Finished result = run(BREVANTO_EXECUTABLE, QStringList{"--simulate"} + arguments, inside(home));
        EXPECT_TRUE(result.err.startsWith("Simulated browser data in " + home.path())) << result.err.toStdString();
        return result;
    };

    const Finished route = simulated({"--route", "https://github.com/"});
    EXPECT_EQ(route.status, 0);
    EXPECT_TRUE(route.out.startsWith("warm route: ")) << route.out.toStdString();
    EXPECT_TRUE(route.out.contains(QRegularExpression("\\n  1\\. Google Chrome · "))) << route.out.toStdString();
    EXPECT_TRUE(route.out.contains("\nOpen: ")) << route.out.toStdString();

    // The words after the mode are its one argument.
    const Finished find = simulated({"--find", "qqzx", "wwvy", "kkjh"});
    EXPECT_EQ(find.status, 0);
    EXPECT_TRUE(find.out.contains("\nNothing matches “qqzx wwvy kkjh”.\n")) << find.out.toStdString();

    const Finished browsers = simulated({"--browsers"});
    EXPECT_EQ(browsers.status, 0);
    EXPECT_TRUE(browsers.out.endsWith("\n3 browsers, 7 profiles\n")) << browsers.out.toStdString();

    const Finished profiles = simulated({"--profiles"});
    EXPECT_EQ(profiles.status, 0);
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(profiles.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(json.array().size(), 7);

    // "--check" and "--order" may go without an argument.
    for (const QString mode : {"--check", "--order"}) {
        const Finished result = simulated({mode});
        EXPECT_EQ(result.status, 0) << mode.toStdString();
        EXPECT_FALSE(result.out.isEmpty()) << mode.toStdString();
    }

    // With nothing else asked for, the bare program makes the world and lists the modes.
    const QString copy = home.path() + "/Brevanto";
    ASSERT_TRUE(QFile::copy(BREVANTO_EXECUTABLE, copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    const Finished bare = run(copy, {"--simulate"}, inside(home));
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(bare.err.startsWith("Simulated browser data in ")) << bare.err.toStdString();
    EXPECT_EQ(bare.out, QString(Entry::usageLine) + "\n");
}

TEST(Entry, TheUpdateTestBundleAlwaysRunsOnTheSimulatedWorld) {
    TestHome home;
    const QString bundle = writeBundle(home.path(), "Brevanto", "com.quorvel.brevanto.updatetest");
    const QString executable = bundle + "/Contents/MacOS/Brevanto";
    QFile::remove(executable);
    ASSERT_TRUE(QFile::copy(BREVANTO_EXECUTABLE, executable));
    QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner);
    // No lists can be had here, so asking for the world is what fails.
    const Finished result = run(executable, {"--browsers"}, inside(home));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Couldn't fetch the Tranco list; the simulator needs the internet once a week.\n");
}
