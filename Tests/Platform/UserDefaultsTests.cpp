/*
 * Runs UserDefaults against real files in temporary folders. Many tests write with one object and
 * read with another on the same folder, so what they compare has gone through the file and not
 * just through the writer's memory. Refused changes are checked by comparing the file's bytes
 * before and after, so even a rewrite with different bytes would show. Besides plain storage, the
 * tests cover objects sharing one file, racing threads, damaged files, a lack of descriptors,
 * unusable suite names and a link lying where the lock belongs.
 */
#include "Platform/Log.h"
#include "Platform/PropertyList.h"
#include "Platform/UserDefaults.h"
#include "Support/CraftedLists.h"
#include "Support/Descriptors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Also the stem of the names on disk: the settings file adds .plist to it, and the lock and the
// damaged copy add .lock and .damaged to that.
const QString suite = QStringLiteral("com.example.defaults");

// Only the permission bits, cut out of the mode with 0777. lstat describes a link itself and not
// its target, so a link in place of a file would not pass for it. The struct starts zeroed, so
// that a failed call, which fails the test but does not end it, leaves nothing uninitialised to
// read.
int modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return int(info.st_mode & 0777);
}

// A file that cannot be opened gives empty bytes, just as an empty file does; where the difference
// matters the tests ask QFile::exists.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT macros return from the function they stand in, so a failure here marks the test as failed
// while the caller runs on. The QFile closes at the end of the function, which flushes it: the
// bytes can be read by others once this returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

}

TEST(UserDefaults, EveryTypeKeepsItsTypeThroughTheFile) {
    QTemporaryDir dir;
    // The folder and its parent are missing: the first write makes both, private.
    const QString folder = dir.path() + "/Library/Preferences";
    const QVariantList list{true, qint64(2), QStringLiteral("three")};
    const QVariantMap nested{{"flag", false}, {"list", list}, {"inner", QVariantMap{{"n", 1.5}}}};
    // Values at the edges of their types: both ends of qint64; 0.1 + 0.2, which as a double is
    // 0.30000000000000004 and needs 17 digits in text; and 1.0, which must stay a real although it
    // has no fraction. The data is built with an explicit length of 9 because it starts with a
    // zero byte, where a length taken from the C string would be 0.
    const struct {
        const char* key;
        QVariant value;
    } cases[] = {
        {"yes", true},
        {"no", false},
        {"one", qint64(1)},
        {"zero", qint64(0)},
        {"negative", qint64(-42)},
        {"largest", std::numeric_limits<qint64>::max()},
        {"smallest", std::numeric_limits<qint64>::min()},
        {"real", 0.1 + 0.2},
        {"whole real", 1.0},
        {"text", QStringLiteral("Grüße, 世界 \"<&>\"")},
        {"empty text", QString("")},
        {"data", QByteArray("\0\x01\xff<dict>", 9)},
        {"date", QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC)},
        {"date to the millisecond", QDateTime::fromMSecsSinceEpoch(1700000000250, Qt::UTC)},
        {"array", list},
        {"empty array", QVariantList()},
        {"dictionary", nested},
        {"", QStringLiteral("an empty key")},
    };
    {
        // The block ends this object before the files are examined, so the reader below cannot
        // lean on anything it holds.
        UserDefaults writer(suite, folder);
        EXPECT_EQ(writer.path(), folder + "/" + suite + ".plist");
        for (const auto& c : cases)
            ASSERT_TRUE(writer.set(c.key, c.value)) << c.key;
    }
    EXPECT_EQ(modeOf(dir.path() + "/Library"), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(folder + "/" + suite + ".plist"), 0600);
    // The lock file remains beside the settings after the write, and is just as private.
    EXPECT_EQ(modeOf(folder + "/" + suite + ".plist.lock"), 0600);

    const UserDefaults reader(suite, folder);
    // Equal counts rule out stray keys; the loop then shows that no expected key is missing, the
    // empty one included.
    EXPECT_EQ(reader.all().size(), qsizetype(std::size(cases)));
    for (const auto& c : cases) {
        const auto value = reader.value(c.key);
        ASSERT_TRUE(value) << c.key;
        // A Boolean read back as the integer 1 would compare equal; the type must match too.
        EXPECT_EQ(value->typeId(), c.value.typeId()) << c.key;
        EXPECT_EQ(*value, c.value) << c.key;
    }
    EXPECT_EQ(reader.value("absent"), std::nullopt);
    // Values of the narrower Qt types are stored as their property-list type.
    UserDefaults writer(suite, folder);
    // The reader was made and used before these writes, and must still see them. The int 7 comes
    // back as a qint64, and the string list as a general list of two strings.
    ASSERT_TRUE(writer.set("int", 7));
    ASSERT_TRUE(writer.set("strings", QStringList{"a", "b"}));
    EXPECT_EQ(reader.value("int"), QVariant(qint64(7)));
    EXPECT_EQ(reader.value("strings"), QVariant(QVariantList{"a", "b"}));
}

TEST(UserDefaults, ReadsSeeWhatOthersWrote) {
    QTemporaryDir dir;
    UserDefaults first(suite, dir.path());
    const UserDefaults second(suite, dir.path());
    // This first read happens before there is a file, so anything second remembers from it is out
    // of date after the next write.
    EXPECT_EQ(second.value("count"), std::nullopt);

    // Same-size rewrites in quick succession: a cache keyed on size or whole seconds misses them.
    for (qint64 count = 1; count <= 5; ++count) {
        ASSERT_TRUE(first.set("count", count));
        EXPECT_EQ(second.value("count"), QVariant(count));
    }
    ASSERT_TRUE(first.remove("count"));
    EXPECT_EQ(second.value("count"), std::nullopt);
    // Removing a key that is not there counts as success: the outcome asked for already holds.
    EXPECT_TRUE(first.remove("count"));

    // A file put in place by another program counts as well.
    writeFile(first.path(), *PropertyList::serialize(QVariantMap{{"outside", true}}, PropertyList::Format::xml));
    EXPECT_EQ(second.all(), (QVariantMap{{"outside", true}}));
    // With the file gone the answer must be empty, not the values last read from it.
    ASSERT_TRUE(QFile::remove(first.path()));
    EXPECT_TRUE(second.all().isEmpty());
}

TEST(UserDefaults, WritersOfDifferentKeysKeepEachOthers) {
    QTemporaryDir dir;
    UserDefaults first(suite, dir.path());
    UserDefaults second(suite, dir.path());
    EXPECT_TRUE(second.all().isEmpty());   // second's cache now holds the empty file
    ASSERT_TRUE(first.set("a", 1));
    // Here second has to start from the file as it is now. Writing out its remembered empty state
    // plus "b" would drop the "a" that first has just stored.
    ASSERT_TRUE(second.set("b", 2));
    EXPECT_EQ(UserDefaults(suite, dir.path()).all(), (QVariantMap{{"a", qint64(1)}, {"b", qint64(2)}}));

    // Racing writers, each with an object (and so a descriptor of the lock) of its own.
    constexpr int perWriter = 40;
    // Each thread has a prefix of its own, so the keys x0 to x39 and y0 to y39 never collide, and
    // an update lost between the two writers shows as a missing key.
    auto write = [&](UserDefaults& defaults, const char* prefix) {
        for (int i = 0; i < perWriter; ++i)
            EXPECT_TRUE(defaults.set(QString("%1%2").arg(prefix).arg(i), i));
    };
    // std::thread copies its arguments, so std::ref is needed to hand over the object itself. Both
    // threads are joined before the file is counted.
    std::thread one(write, std::ref(first), "x");
    std::thread two(write, std::ref(second), "y");
    one.join();
    two.join();
    // The keys a and b from above plus 40 from each thread: 2 + 2 * 40 = 82.
    EXPECT_EQ(UserDefaults(suite, dir.path()).all().size(), 2 + 2 * perWriter);
}

TEST(UserDefaults, ADamagedFileReadsEmptyAndIsKeptAside) {
    // Some of these are no property list at all, others are well formed but have no dictionary at
    // the root. In the one cut short, the 200 letters make the whole longer than 60 bytes, so the
    // cut takes away the trailer that a binary list keeps at its end and that a reader needs to
    // find the objects.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not a property list", "name = value\n"},
        {"empty", ""},
        {"array at the root", *PropertyList::serialize(QVariantList{1, 2}, PropertyList::Format::xml)},
        {"text at the root", *PropertyList::serialize(QString("x"), PropertyList::Format::binary)},
        {"cut short",
         PropertyList::serialize(QVariantMap{{"k", QString(200, u'v')}}, PropertyList::Format::binary)->left(60)},
        // Read whole, these overflowed libplist's stack at every start.
        {"200,000 levels deep as XML", nestedXml(200000)},
        {"200,000 levels deep in binary", nestedBinary(200000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        UserDefaults defaults(suite, dir.path());
        writeFile(defaults.path(), c.bytes);
        // A copy from earlier damage is already there, so the test also shows that the newer
        // damaged file takes its place.
        writeFile(defaults.path() + ".damaged", "an older damaged copy");
        EXPECT_TRUE(defaults.all().isEmpty());
        EXPECT_EQ(defaults.value("k"), std::nullopt);

        // The sink is set only after the reads, so the list holds what the write alone logs, and
        // exactly one message is expected.
        QStringList logged;
        Log::setSinkForTesting([&](Log::Level, const QString& category, const QString& message) {
            logged.append(category + ": " + message);
        });
        ASSERT_TRUE(defaults.set("fresh", true));
        // The sink refers to logged, which lives only for this pass of the loop, so it has to be
        // taken out before the pass ends.
        Log::setSinkForTesting();
        EXPECT_EQ(logged,
                  QStringList{"defaults: " + suite + " could not be decoded; the file is kept aside as " + suite
                              + ".plist.damaged"});
        EXPECT_EQ(contentsOf(defaults.path() + ".damaged"), c.bytes);
        EXPECT_EQ(UserDefaults(suite, dir.path()).all(), (QVariantMap{{"fresh", true}}));
    }
}

namespace {

// Asks for a change in a child process whose descriptors are all taken but `free` of them.
// The child's exit status: 0 when the change was refused, 1 when it was made, 2 when the
// descriptors could not be arranged.
int setWithFreeDescriptors(UserDefaults& defaults, int free) {
    // The descriptors are used up in a child so that the test process keeps its own. The child
    // works on its copy of the object, in the state the parent had it, but on the same files.
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        std::vector<int> filler;
        // The filler vector stays alive until _exit, which closes whatever descriptors the child
        // still has. _exit also keeps the child from returning into the test runner and from
        // running the parent's exit handlers.
        if (!leaveFreeDescriptors(free, filler))
            ::_exit(2);
        ::_exit(defaults.set("fresh", true) ? 1 : 0);
    }
    int status = 0;
    // A child that was ended by a signal gives -1, as a failed fork does. No exit status has that
    // value, so it cannot be taken for a refusal.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}

TEST(UserDefaults, AFileThatCannotBeOpenedIsNeitherReplacedNorPutAside) {
    const struct {
        const char* name;
        int free;
    } cases[] = {
        {"no descriptor for the lock", 0},
        // The lock takes the last one; opening the file itself fails.
        {"one descriptor, taken by the lock", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        UserDefaults defaults(suite, dir.path());
        // Written with descriptors to spare, so the settings file exists before the child tries to
        // change it.
        ASSERT_TRUE(defaults.set("rules", QVariantMap{{"a.example", QStringLiteral("Work")}}));
        ASSERT_TRUE(defaults.set("learned", QByteArray("[]")));
        const QByteArray before = contentsOf(defaults.path());

        // 0 means that the change was refused. A 2 or -1, where the attempt was never properly
        // made, fails here too.
        EXPECT_EQ(setWithFreeDescriptors(defaults, c.free), 0);
        EXPECT_EQ(contentsOf(defaults.path()), before);
        // Failing to open a file says nothing about its contents, so it must not be treated as
        // damaged.
        EXPECT_FALSE(QFile::exists(defaults.path() + ".damaged"));
        EXPECT_EQ(UserDefaults(suite, dir.path()).all(),
                  (QVariantMap{{"rules", QVariantMap{{"a.example", QStringLiteral("Work")}}},
                               {"learned", QByteArray("[]")}}));
    }
}

TEST(UserDefaults, ASuiteThatIsNoPlainFileNameHoldsNothing) {
    // The last name is given with its length of 8 because a zero byte sits in its middle; without
    // the length it would end at "nul".
    const QString names[] = {"", ".", "..", "a/b", "../escape", "/absolute", QString::fromUtf8("nul\0byte", 8)};
    for (const QString& name : names) {
        QTemporaryDir dir;
        // The folder lies one level down so that an escape would be seen: "../escape" taken from
        // inner would land directly in dir, whose listing below may hold nothing but inner.
        const QString folder = dir.path() + "/inner";
        ASSERT_TRUE(QDir().mkpath(folder));
        UserDefaults defaults(name, folder);
        EXPECT_EQ(defaults.suite(), name);
        EXPECT_TRUE(defaults.path().isEmpty());
        EXPECT_FALSE(defaults.set("k", true)) << name.toStdString();
        EXPECT_FALSE(defaults.remove("k"));
        EXPECT_EQ(defaults.value("k"), std::nullopt);
        EXPECT_TRUE(defaults.all().isEmpty());
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    == QStringList{"inner"});
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST(UserDefaults, ValuesOfOtherTypesAreRefusedAndChangeNothing) {
    QTemporaryDir dir;
    UserDefaults defaults(suite, dir.path());
    ASSERT_TRUE(defaults.set("kept", QString("value")));
    const QByteArray before = contentsOf(defaults.path());
    // The unsigned value is 2 to the power 63, one more than the largest qint64, so it has no
    // place in a signed 64-bit integer. The last two cases hide the bad value inside a container,
    // where a check of the outer type alone would miss it.
    const struct {
        const char* name;
        QVariant value;
    } cases[] = {
        {"invalid", QVariant()},
        {"link", QUrl("https://example.com/")},
        {"unsigned 64-bit", QVariant::fromValue(quint64(1) << 63)},
        {"inside an array", QVariantList{1, QUrl("https://example.com/")}},
        {"inside a dictionary", QVariantMap{{"a", QVariantMap{{"b", QVariant()}}}}},
    };
    for (const auto& c : cases) {
        // Tried on a key that exists and on one that does not: the old value must survive, and no
        // new key may appear.
        EXPECT_FALSE(defaults.set("kept", c.value)) << c.name;
        EXPECT_FALSE(defaults.set("other", c.value)) << c.name;
    }
    EXPECT_EQ(contentsOf(defaults.path()), before);
    EXPECT_EQ(UserDefaults(suite, dir.path()).all(), (QVariantMap{{"kept", QString("value")}}));
}

TEST(UserDefaults, SeveralValuesGoInOneWriteOrNotAtAll) {
    QTemporaryDir dir;
    UserDefaults defaults(suite, dir.path());
    ASSERT_TRUE(defaults.set("kept", QString("value")));
    ASSERT_TRUE(defaults.set(QVariantMap{{"code", qint64(40)}, {"label", QString("⌃⌥K")}}));
    const QVariantMap written{{"kept", QString("value")}, {"code", qint64(40)}, {"label", QString("⌃⌥K")}};
    EXPECT_EQ(UserDefaults(suite, dir.path()).all(), written);

    // One value that cannot be stored, and none is.
    const QByteArray before = contentsOf(defaults.path());
    // The code 48 could be stored on its own, but the link beside it cannot, so the file must keep
    // the code 40.
    EXPECT_FALSE(defaults.set(QVariantMap{{"code", qint64(48)}, {"label", QUrl("https://example.com/")}}));
    EXPECT_EQ(contentsOf(defaults.path()), before);
    EXPECT_EQ(UserDefaults(suite, dir.path()).all(), written);
}

TEST(UserDefaults, ALinkInPlaceOfTheLockIsNotFollowed) {
    QTemporaryDir dir;
    UserDefaults defaults(suite, dir.path());
    // The link points at a file that does not exist. Opening it for creation and following it
    // would make that file, which is what the check for elsewhere looks for.
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", defaults.path() + ".lock"));
    EXPECT_FALSE(defaults.set("k", true));
    EXPECT_FALSE(QFile::exists(dir.path() + "/elsewhere"));
    // Without its lock the write does not go ahead, so the settings file is not made either.
    EXPECT_FALSE(QFile::exists(defaults.path()));
}
