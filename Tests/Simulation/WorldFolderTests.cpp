#include "Simulation/WorldFolder.h"

#include "Platform/PrivateFiles.h"
#include "Simulation/Writer.h"
#include "Support/ScopedVariable.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Simulation;

namespace {

// Another run's hold on a world: the marker opened on a descriptor of its own and locked, alone
// (making the world) or shared (using it). flock treats it as another run's, though it is held
// by this process.
class OtherRun {
public:
    OtherRun(const QString& folder, int how) {
        fd_ = ::open(QFile::encodeName(folder + u'/' + worldMarker).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, how | LOCK_NB), 0);
    }
    ~OtherRun() { ::close(fd_); }
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;

private:
    int fd_ = -1;
};

QString markerText(const QString& folder) {
    QFile marker(folder + u'/' + worldMarker);
    return marker.open(QIODevice::ReadOnly) ? QString::fromLatin1(marker.readAll()) : QStringLiteral("(none)");
}

// A world this process made in the home's folder name and then let go of, as a run that ended
// leaves it.
void leftBehind(const TestHome& home, const QString& name) {
    ASSERT_EQ(claimWorld(home.path() + u'/' + name, 0), Claim::make);
    home.write(name + "/Google/Local State", "{}");
    worldWritten();
    releaseWorld();
}

}

TEST(WorldFolder, IsMadeWhereNoOtherUserCanTakeIt) {
    TestHome home;
    struct Runtime {
        explicit Runtime(const QString& folder) { PrivateFiles::setRuntimeFolderForTesting(folder); }
        ~Runtime() { PrivateFiles::setRuntimeFolderForTesting(std::nullopt); }
    } runtime(home.makePrivateFolder("run"));
    const QString name = "/Brevanto-simulation-" + QString::number(::geteuid());
    // A shared temporary folder, as /tmp is, where someone else made the world's name first: a
    // folder of another user's where this test may change owners, else one open to everyone.
    const QString shared = home.makeFolder("tmp");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QByteArray taken = QFile::encodeName(home.makeFolder("tmp" + name));
    ASSERT_EQ(::chmod(taken.constData(), 0777), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(taken.constData(), 65534, 65534), 0);
    }

    const struct {
        const char* what;
        QString temporary;
        QString world;
    } cases[] = {
        {"a temporary folder of the user's alone", home.path(), home.path() + name},
        {"a shared temporary folder", shared, home.path() + "/run" + name},
    };
    for (const auto& c : cases) {
        const ScopedVariable temp("TMPDIR", QFile::encodeName(c.temporary));
        ASSERT_EQ(worldFolder(), c.world) << c.what;
        EXPECT_EQ(claimWorld(worldFolder(), 0), Claim::make) << c.what;
        worldWritten();
        releaseWorld();
    }

    // No private place at all: said, and nothing is made in the shared folder.
    const ScopedVariable temp("TMPDIR", QFile::encodeName(shared));
    PrivateFiles::setRuntimeFolderForTesting(shared);
    EXPECT_THROW(worldFolder(), WriteError);
    EXPECT_EQ(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{name.mid(1)});
}

TEST(WorldFolder, AFreshFolderIsPrivateMarkedAndReadyOnceWritten) {
    TestHome home;
    const QString folder = home.path() + "/world";
    EXPECT_EQ(claimWorld(folder, 0), Claim::make);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(markerText(folder), "");
    worldWritten();
    EXPECT_EQ(markerText(folder), "ready\n");
    releaseWorld();
}

TEST(WorldFolder, AWorldNobodyUsesIsMadeAgainFromEmpty) {
    TestHome home;
    const QString folder = home.path() + "/world";
    leftBehind(home, "world");
    // Finished or not, a world no run holds is emptied and made again; this process's own world too.
    for (const bool finished : {true, false}) {
        home.write("world/old", "x");
        if (!finished)
            home.write("world/" + QString(worldMarker), "");
        EXPECT_EQ(claimWorld(folder, 0), Claim::make) << finished;
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{worldMarker})
            << finished;
        EXPECT_EQ(markerText(folder), "") << finished;
    }
    releaseWorld();
}

TEST(WorldFolder, AFinishedWorldAnotherRunUsesIsShared) {
    TestHome home;
    const QString folder = home.path() + "/world";
    leftBehind(home, "world");
    const OtherRun user(folder, LOCK_SH);
    EXPECT_EQ(claimWorld(folder, 0), Claim::ready);
    EXPECT_TRUE(QFileInfo::exists(folder + "/Google/Local State"));
    EXPECT_EQ(markerText(folder), "ready\n");
    releaseWorld();
}

TEST(WorldFolder, AWorldBeingMadeIsWaitedForThenNamed) {
    TestHome home;
    const QString folder = home.path() + "/world";
    leftBehind(home, "world");
    const OtherRun maker(folder, LOCK_EX);
    try {
        claimWorld(folder, 0);
        ADD_FAILURE() << "expected WriteError";
    } catch (const WriteError& error) {
        EXPECT_EQ(error.description(),
                  "Another run is making the simulated world in " + folder + "; try again when it has finished.");
    }
    EXPECT_TRUE(QFileInfo::exists(folder + "/Google/Local State"));
}

TEST(WorldFolder, OnlyAFolderOfOursIsTaken) {
    enum class Sits { unmarkedEmpty, unmarked, link, file, open, others };
    const struct {
        Sits sits;
        bool refused;
    } cases[] = {
        // A folder whose start ended before it was marked.
        {Sits::unmarkedEmpty, false}, {Sits::unmarked, true}, {Sits::link, true},
        {Sits::file, true},           {Sits::open, true},     {Sits::others, true},
    };
    for (const auto& c : cases) {
        TestHome home;
        const QString folder = home.path() + "/world";
        const QString target = home.path() + "/elsewhere";
        leftBehind(home, "elsewhere");   // marked, so only the link itself can save it
        const QByteArray path = QFile::encodeName(folder);
        switch (c.sits) {
        case Sits::unmarkedEmpty:
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
            break;
        case Sits::unmarked:
            home.write("world/keep", "x");
            ::chmod(path.constData(), 0700);
            break;
        case Sits::link:
            ASSERT_TRUE(QFile::link(target, folder));
            break;
        case Sits::file:
            home.write("world", "x");
            break;
        case Sits::open:
            ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
            ::chmod(path.constData(), 0755);
            break;
        case Sits::others:
            if (::geteuid() != 0)
                continue;   // only root can give a folder away
            leftBehind(home, "world");
            ASSERT_EQ(::chown(path.constData(), 12345, 12345), 0);
            break;
        }
        const int index = int(&c - cases);
        if (c.refused) {
            try {
                claimWorld(folder, 0);
                ADD_FAILURE() << "expected WriteError " << index;
            } catch (const WriteError& error) {
                EXPECT_EQ(error.description(),
                          "Something this program did not make sits at " + folder
                              + "; remove it to run the simulation.")
                    << index;
            }
        } else {
            EXPECT_EQ(claimWorld(folder, 0), Claim::make) << index;
            releaseWorld();
        }
        EXPECT_TRUE(QFileInfo::exists(target + "/Google/Local State")) << index;
        if (c.sits == Sits::unmarked) {
            EXPECT_TRUE(QFileInfo(folder + "/keep").isFile());
        }
    }
}
