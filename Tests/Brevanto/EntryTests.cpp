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
};

Finished run(const QString& program, const QStringList& arguments = {}) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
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
