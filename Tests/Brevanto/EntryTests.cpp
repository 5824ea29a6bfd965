#include "Bundle.h"
#include "Entry.h"
#include "TestHome.h"

#include <QFile>
#include <QProcess>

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

TEST(Entry, InsideTheBundleNothingElseIsBuiltYet) {
    const Finished result = run(BREVANTO_EXECUTABLE);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, QString(Entry::usageLine) + "\n");
}

TEST(Entry, SimulateWithoutListsFailsWithStatusOne) {
    // An empty cache on a machine without a network: the first list cannot be had.
    TestHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
    environment.insert("TMPDIR", home.path());
    const Finished result = run(BREVANTO_EXECUTABLE, {"--simulate", "--find", "x"}, environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Couldn't fetch the Tranco list; the simulator needs the internet once a week.\n");
    EXPECT_TRUE(result.out.isEmpty());
}
