// The snapshot mode of the built program, run as a user runs it from a shell: in a home of its
// own, with the simulated world's lists in its cache and no display. One default run and a second
// one over the same folder in the fewer-colours mode; what each wrote is read once.

#include "Interface/Panel/PanelGeometry.h"
#include "Interface/Setup/SetupGeometry.h"
#include "Simulation/PopularSites.h"
#include "Support/TestHome.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The simulated world's flow: nothing on the browsers and Safari pages is offered here.
const QStringList setupPages{"permissions", "addExtension", "pageSearch", "choices", "done"};
const QStringList tabs{"general", "links", "extension", "sites", "privacy"};
const QStringList panelShots{
    "home",   "home-routing-off",  "home-clipboard", "home-clipboard-other", "home-clipboard-scrolled",
    "search", "search-pages-only", "launch-failed",  "browser-updated",      "history-stopped",
    "picker", "loading",           "toast",          "toast-from-app",       "search-pages-site"};
// The animation's targets and the first frame of each.
const QList<std::pair<QString, int>> targets{{"extension", 0}, {"privacy", 12}, {"sites", 24}};

// The shots written light and dark.
QStringList pairedShots() {
    QStringList shots{"menubar", "settings-sites-many", "setup-choices-focus"};
    for (const QString& page : setupPages)
        shots << "setup-" + page;
    for (const QString& tab : tabs)
        shots << "settings-" + tab;
    shots << panelShots;
    return shots;
}

// Every file a run must write.
QStringList fixedFiles() {
    QStringList files;
    for (const QString& shot : pairedShots())
        files << shot + "-light.png" << shot + "-dark.png";
    for (const QString& tab : tabs)
        files << "window-settings-" + tab + ".png";
    for (const auto& [target, first] : targets) {
        for (int m = first; m < first + 12; ++m)
            files << QString("anim-%1-%2.png").arg(m, 2, 10, QChar('0')).arg(target);
    }
    return files;
}

// What a test needs of one written file: whether it reads as a PNG, its size, its bytes' digest,
// and how many of its pixels are strongly coloured.
struct Written {
    bool png = false;
    QSize size;
    QByteArray digest;
    int colourful = 0;
};

struct Finished {
    int status = -1;
    QString out;
    QString err;
    QMap<QString, Written> files;
    bool suiteLeft = true;
};

int colourfulPixels(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor colour(line[x]);
            count += colour.hsvSaturation() > 90 && colour.value() > 60;
        }
    }
    return count;
}

class SnapshotRun : public testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new TestHome;
        Simulation::installSeedLists(QStringLiteral(BREVANTO_SEEDS));
        temporary = home->makePrivateFolder("tmp");
        folder = home->path() + "/shots";
        // Any word that is no colour mode leaves the default; the folder is found from the
        // current directory.
        first = new Finished(launch({"--simulate", "--snapshot", "shots"}, "blue"));
        second = new Finished(launch({"--simulate", "--snapshot", folder}, "fewer"));
        // The first run again, into a folder of its own, with its simulated world in another
        // temporary folder: what the pictures show does not depend on where the world lies.
        again = new Finished(launch({"--simulate", "--snapshot", "again"}, {}, home->path() + "/again",
                                    home->makeFolder("elsewhere/a/longer/temporary/folder")));
    }

    static void TearDownTestSuite() {
        delete first;
        delete second;
        delete again;
        delete home;
    }

    static QProcessEnvironment environment(const QString& temporaryFolder = temporary) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home->path());
        environment.insert("TMPDIR", temporaryFolder);
        environment.insert("XDG_CACHE_HOME", home->path() + "/.cache");
        environment.insert("BV_LOGS", home->makeFolder("logs"));
        // The mode chooses the offscreen platform itself.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "BV_COLORS"})
            environment.remove(name);
        environment.insert("ASAN_OPTIONS", "fast_unwind_on_malloc=0:max_free_fill_size=4096");
        environment.insert("LSAN_OPTIONS", "suppressions=" BREVANTO_LSAN_SUPPRESSIONS);
        return environment;
    }

    static Finished launch(const QStringList& arguments, const QString& colours = {}, const QString& shots = folder,
                           const QString& temporaryFolder = temporary) {
        QProcessEnvironment variables = environment(temporaryFolder);
        if (!colours.isNull())
            variables.insert("BV_COLORS", colours);
        QProcess process;
        process.setProcessEnvironment(variables);
        process.setWorkingDirectory(home->path());
        process.start(BREVANTO_EXECUTABLE, arguments);
        Finished finished;
        // A run takes about two minutes in the sanitizer build; a loaded machine may need three times that.
        if (!process.waitForFinished(450000))
            return finished;
        finished.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        finished.out = QString::fromUtf8(process.readAllStandardOutput());
        finished.err = QString::fromUtf8(process.readAllStandardError());
        for (const QString& name : QDir(shots).entryList(QDir::Files | QDir::Hidden)) {
            QFile file(shots + "/" + name);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            const QImage image = QImage::fromData(bytes, "PNG");
            Written written{!image.isNull(), image.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Md5)};
            if (name.startsWith("setup-permissions") || name.startsWith("home-"))
                written.colourful = colourfulPixels(image);
            finished.files.insert(name, written);
        }
        finished.suiteLeft =
            QFileInfo::exists(world(temporaryFolder) + "/Library/Preferences/com.quorvel.brevanto.snapshot.plist");
        return finished;
    }

    static QString world(const QString& temporaryFolder = temporary) {
        return temporaryFolder + "/Brevanto-simulation-" + QString::number(::getuid());
    }

    static inline TestHome* home = nullptr;
    static inline QString temporary;
    static inline QString folder;
    static inline Finished* first = nullptr;
    static inline Finished* second = nullptr;
    static inline Finished* again = nullptr;
};

TEST_F(SnapshotRun, WritesEveryShotAsAPng) {
    for (const Finished* run : {first, second}) {
        EXPECT_EQ(run->status, 0) << run->out.toStdString() << run->err.toStdString();
        for (const QString& name : fixedFiles()) {
            EXPECT_TRUE(run->files.contains(name)) << name.toStdString();
            EXPECT_TRUE(run->files.value(name).png) << name.toStdString();
        }
        // Only PNG files: no probe or half-written file is left in the folder.
        for (const QString& name : run->files.keys())
            EXPECT_TRUE(name.endsWith(".png") && run->files[name].png) << name.toStdString();
        EXPECT_FALSE(run->suiteLeft);
    }
    // The suite lives beside the simulated browsers', not among the home's preferences.
    EXPECT_TRUE(QFileInfo::exists(world() + "/Library/Preferences"));
    EXPECT_FALSE(QFileInfo::exists(home->path() + "/.config/Brevanto/com.quorvel.brevanto.snapshot.plist"));
}

// The clock stands still and motion moves by whole frames: the same run draws the same bytes.
TEST_F(SnapshotRun, TwoRunsIntoTwoFoldersWriteTheSameBytes) {
    EXPECT_EQ(again->status, 0) << again->out.toStdString() << again->err.toStdString();
    EXPECT_EQ(again->files.keys(), first->files.keys());
    for (const QString& name : first->files.keys())
        EXPECT_EQ(again->files.value(name).digest, first->files.value(name).digest) << name.toStdString();
}

TEST_F(SnapshotRun, ShotsHaveTheirSizesAndDifferLightAndDark) {
    const auto width = [](const QString& name) { return first->files.value(name).size.width(); };
    for (const QString& page : setupPages)
        EXPECT_EQ(width("setup-" + page + "-light.png"), SetupGeometry::width) << page.toStdString();
    for (const QString& tab : tabs) {
        EXPECT_EQ(width("settings-" + tab + "-dark.png"), 640) << tab.toStdString();
        EXPECT_EQ(width("window-settings-" + tab + ".png"), 640) << tab.toStdString();
    }
    EXPECT_EQ(width("settings-sites-many-light.png"), 640);
    for (const QString& name : fixedFiles().filter(QRegularExpression("^anim-")))
        EXPECT_EQ(width(name), 640) << name.toStdString();
    EXPECT_EQ(first->files.value("menubar-light.png").size.height(), 24);
    for (const char* shot : {"home", "home-clipboard", "search", "search-pages-only"})
        EXPECT_EQ(width(shot + QString("-light.png")), 640) << shot;
    EXPECT_EQ(width("picker-light.png"), PanelGeometry::pickerWidth);
    for (const QString& shot : pairedShots()) {
        EXPECT_NE(first->files.value(shot + "-light.png").digest, first->files.value(shot + "-dark.png").digest)
            << shot.toStdString();
    }
    // Fourteen more learned sites change the Sites tab.
    EXPECT_NE(first->files.value("settings-sites-many-light.png").digest,
              first->files.value("settings-sites-light.png").digest);
}

TEST_F(SnapshotRun, PrintsThePanelTheAnimationAndTheEnd) {
    const QStringList lines = first->out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << first->err.toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression("^panel window after first run \\(\\d+\\.\\d+, \\d+\\.\\d+\\)$")).size(),
              1)
        << first->out.toStdString();
    QStringList animation;
    for (const auto& [target, start] : targets) {
        for (int m = start; m < start + 12; ++m)
            animation << QString("anim %1 %2: window ").arg(target).arg(m);
    }
    const QStringList printed = lines.filter(QRegularExpression("^anim "));
    ASSERT_EQ(printed.size(), animation.size()) << first->out.toStdString();
    for (qsizetype at = 0; at < printed.size(); ++at) {
        EXPECT_TRUE(printed[at].startsWith(animation[at])) << printed[at].toStdString();
        EXPECT_GT(printed[at].mid(animation[at].size()).toInt(), 100) << printed[at].toStdString();
    }
    EXPECT_EQ(lines.filter(QRegularExpression("^learned: picked .+; now first: .+ \\(.*\\)$")).size(), 1)
        << first->out.toStdString();
    EXPECT_EQ(lines.last(), "Snapshots written to " + folder);
    // The offscreen platform's warning for every window shown is not the run's to print.
    EXPECT_FALSE(first->err.contains("propagateSizeHints")) << first->err.toStdString();
}

TEST_F(SnapshotRun, EachClickSwitchesToItsTab) {
    // Once its switch has settled, a target's last frame is as tall as its own window's capture,
    // and each target's last frame shows another tab than the one before.
    QByteArray before;
    for (const auto& [target, start] : targets) {
        const Written last = first->files.value(QString("anim-%1-%2.png").arg(start + 11).arg(target));
        EXPECT_EQ(last.size, first->files.value("window-settings-" + target + ".png").size) << target.toStdString();
        EXPECT_NE(last.digest, before) << target.toStdString();
        before = last.digest;
    }
}

TEST_F(SnapshotRun, FewerColoursReachEveryShot) {
    const QString shot = "home-light.png";
    EXPECT_GT(first->files.value(shot).colourful, 0);
    EXPECT_LT(second->files.value(shot).colourful, first->files.value(shot).colourful);
}

TEST_F(SnapshotRun, AFolderThatCannotBeMadeIsSaidAndNothingWritten) {
    // Relative to the current directory, under a file, with a name that looks like an option.
    home->write("--blocked", "a file, not a folder");
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setWorkingDirectory(home->path());
    process.start(BREVANTO_EXECUTABLE, {"--snapshot", "--blocked/shots"});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(home->path() + "/--blocked/shots")) << err.toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), "");
    EXPECT_FALSE(QFileInfo::exists(home->path() + "/--blocked/shots"));
}

}
