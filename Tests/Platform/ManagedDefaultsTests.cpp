/*
 * Checks that values in a managed property list win over a suite's own preferences, and that a
 * list with the wrong owner, mode or type is ignored. The fixture writes a list holding forced = 1
 * and points ManagedDefaults at it, naming the running user as its owner; the tests then query
 * ManagedDefaults directly or through UserDefaults. Those settings are shared by the whole
 * process, so TearDown resets the main file, and the test that sets a suite file clears it itself.
 */
#include "Platform/ManagedDefaults.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class ForcedDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        const auto bytes = PropertyList::serialize(QVariantMap{{"forced", qint64(1)}}, PropertyList::Format::binary);
        QFile file(managed());
        // A failed assertion here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(bytes && file.open(QIODevice::WriteOnly));
        file.write(*bytes);
        // Closing flushes QFile's buffer, so the list is complete on disk before anything reads
        // it.
        file.close();
        ::chmod(QFile::encodeName(managed()).constData(), 0644);
        ManagedDefaults::setForTesting(managed(), ::getuid());
    }
    void TearDown() override { ManagedDefaults::setForTesting(); }

    QString managed() const { return dir.path() + "/managed.plist"; }

    QTemporaryDir dir;
};

}

TEST_F(ForcedDefaults, OnlyTheStandardSuiteIsForcedAndItsForcedKeysStay) {
    UserDefaults standard(UserDefaults::standardSuite(), dir.path() + "/Preferences");
    ASSERT_TRUE(standard.set("free", qint64(2)));
    EXPECT_EQ(standard.value("forced"), QVariant(qint64(1)));
    EXPECT_TRUE(standard.isForced("forced"));
    EXPECT_FALSE(standard.isForced("free"));
    EXPECT_FALSE(standard.set("forced", qint64(3)));
    EXPECT_FALSE(standard.remove("forced"));
    EXPECT_FALSE(standard.all().contains("forced"));   // never written to the user's file
    EXPECT_EQ(standard.managedValue("forced"), QVariant(qint64(1)));
    EXPECT_FALSE(standard.managedValue("free"));

    // The second suite shares the preferences folder, yet the same key is free there: 3 is stored
    // and read back.
    UserDefaults other("com.example.other", dir.path() + "/Preferences");
    EXPECT_FALSE(other.isForced("forced"));
    EXPECT_TRUE(other.set("forced", qint64(3)));
    EXPECT_EQ(other.value("forced"), QVariant(qint64(3)));
}

TEST_F(ForcedDefaults, AFileThatIsNotTheAdministratorsForcesNothing) {
    const QByteArray path = QFile::encodeName(managed());
    ASSERT_EQ(::chmod(path.constData(), 0666), 0);
    EXPECT_TRUE(ManagedDefaults::values().isEmpty());
    // No setter is called between the two modes, so values() must look at the file's permissions
    // when it is called, not just when the path is set.
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    EXPECT_EQ(ManagedDefaults::values().size(), 1);
    ManagedDefaults::setForTesting(managed(), ::getuid() + 1);
    EXPECT_TRUE(ManagedDefaults::values().isEmpty());
    // The temporary folder has the right owner and is closed to others, so its type alone rules it
    // out.
    ManagedDefaults::setForTesting(dir.path(), ::getuid());   // a folder
    EXPECT_TRUE(ManagedDefaults::values().isEmpty());
    ManagedDefaults::setForTesting(dir.path() + "/missing.plist", ::getuid());
    EXPECT_TRUE(ManagedDefaults::values().isEmpty());
}

TEST_F(ForcedDefaults, ASuiteGivenAFileOfItsOwnIsForcedByThatFileAlone) {
    // Takes the fixture's list out of play, so that whatever is forced below comes from the
    // suite's own file.
    ManagedDefaults::setForTesting(dir.path() + "/missing.plist", ::getuid());
    const auto bytes = PropertyList::serialize(QVariantMap{{"rules", "own"}}, PropertyList::Format::xml);
    const QString own = dir.path() + "/own.plist";
    QFile file(own);
    ASSERT_TRUE(bytes && file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0600), 0);
    ManagedDefaults::setSuiteFile("com.example.checks", own);

    UserDefaults checks("com.example.checks", dir.path() + "/Preferences");
    EXPECT_EQ(checks.managedValue("rules"), QVariant("own"));
    EXPECT_FALSE(checks.set("rules", "mine"));
    EXPECT_FALSE(checks.all().contains("rules"));   // never in the suite's own file
    EXPECT_FALSE(UserDefaults("com.example.other", dir.path()).isForced("rules"));
    EXPECT_FALSE(UserDefaults(UserDefaults::standardSuite(), dir.path()).isForced("rules"));

    // Others may not write it, as for the administrator's file.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0666), 0);
    // An object made before the mode change already answers differently, so the file is checked at
    // query time.
    EXPECT_FALSE(checks.isForced("rules"));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0600), 0);
    ManagedDefaults::setSuiteFile(std::nullopt);
    EXPECT_FALSE(checks.isForced("rules"));
    EXPECT_TRUE(ManagedDefaults::suiteValues("com.example.checks").isEmpty());
}

TEST(UserDefaults, ReadsASwitchAsTheDefaultsDo) {
    QTemporaryDir dir;
    UserDefaults defaults("com.example.switches", dir.path());
    const struct {
        const char* key;
        QVariant stored;
        bool on;
    } cases[] = {
        {"true", true, true},
        {"false", false, false},
        {"one", qint64(1), true},
        {"zero", qint64(0), false},
        {"half", 0.5, true},
        {"YES", "YES", true},
        {"yes", " yes", true},
        {"true text", "true", true},
        {"digits", "-007", true},
        {"zeros", "000", false},
        {"no", "no", false},
        {"empty", "", false},
        {"list", QVariantList{true}, false},
        {"data", QByteArray("1"), false},
    };
    // Numbers are on when not zero, and 0.5 is not cut to 0. Text may have a leading space, and
    // digits count by value: -007 is on, 000 is off. A list holding true and the data byte "1" are
    // both off.
    for (const auto& c : cases) {
        ASSERT_TRUE(defaults.set(c.key, c.stored));
        EXPECT_EQ(defaults.boolValue(c.key), c.on) << c.key;
    }
    EXPECT_FALSE(defaults.boolValue("absent"));
}
