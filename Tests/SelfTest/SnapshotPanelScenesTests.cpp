#include "SelfTest/Snapshot.h"

#include "BrowserData/Discovery.h"
#include "Interface/Panel/PanelGeometry.h"
#include "Platform/Files.h"
#include "Platform/UserDefaults.h"
#include "Support/SimulatedHome.h"
#include "Support/TestHome.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// One run of the panel, picker and toast scenes into a folder of its own, on a store that has
// loaded an index of whatever browsers the home holds; what it printed, and every length the
// store's choice list took, in order.
struct SceneRun {
    QTemporaryDir folder;
    std::shared_ptr<Prefs> prefs;
    std::shared_ptr<Store> store;
    QString printed;
    QList<qsizetype> choiceLengths;
    QMetaObject::Connection watch;

    SceneRun() {
        prefs = std::make_shared<Prefs>(
            std::make_shared<UserDefaults>(QStringLiteral("com.quorvel.brevanto.snapshot"), folder.filePath("prefs")));
        store = Store::make(prefs);
        store->load(std::make_shared<const Index>(discoverBrowsers(), false, QList<TakenBack>()));
        prefs->setFirstRunDone(true);
        store->showHome();
        watch = QObject::connect(store.get(), &Store::choicesChanged,
                                 [this](const QList<Choice>& choices) { choiceLengths.append(choices.size()); });
        QDir().mkpath(folder.filePath("shots"));
        Snapshot::Shots shots(QDir(folder.filePath("shots")), prefs, store);
        testing::internal::CaptureStdout();
        Snapshot::panelScenes(shots);
        printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    }
    ~SceneRun() { QObject::disconnect(watch); }
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    QString file(const QString& shot, const char* appearance) const {
        return folder.filePath(QStringLiteral("shots/") + shot + u'-' + QLatin1String(appearance) + ".png");
    }
    bool wrote(const QString& shot) const {
        return QFileInfo::exists(file(shot, "light")) || QFileInfo::exists(file(shot, "dark"));
    }
};

// The shots every run writes, whatever the browsers; the panel's width each must have, when fixed.
const struct {
    const char* shot;
    int width;   // 0: not fixed
} alwaysWritten[] = {
    {"home", 640},
    {"home-routing-off", 640},
    {"home-clipboard", 640},
    {"home-clipboard-other", 640},
    {"search", 640},
    {"search-none", 640},
    {"search-pages", 640},
    {"search-pages-only", 640},
    {"search-pages-site", 640},
    {"reading-blocked", 640},
    {"browser-updated", 640},
    {"history-stopped", 640},
    {"loading", 0},
};

// Shots that need a profile (the kept toast two, a picker its cards); the guess shots need the
// simulated world too.
const char* const withProfiles[] = {"home-clipboard-scrolled",
                                    "launch-failed",
                                    "toast",
                                    "toast-from-app",
                                    "toast-copied",
                                    "toast-kept",
                                    "picker",
                                    "picker-many"};

void expectPngPair(const SceneRun& run, const QString& shot, int width) {
    QImage pair[2];
    const char* appearances[] = {"light", "dark"};
    for (int i = 0; i < 2; ++i) {
        const QString file = run.file(shot, appearances[i]);
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), "png") << qPrintable(file);
        pair[i] = reader.read();
        ASSERT_FALSE(pair[i].isNull()) << qPrintable(file);
        if (width) {
            EXPECT_EQ(pair[i].width(), width) << qPrintable(file);
        }
    }
    EXPECT_NE(pair[0], pair[1]) << qPrintable(shot) << ": light and dark are the same picture";
}

}

// One run in the simulated world serves every check: each shot waits almost a second.
TEST(PanelScenesInTheSimulatedWorld, WriteEveryShotAndPutBackWhatTheyChanged) {
    const std::optional<QByteArray> temporary =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    {
        const TestHome home;
        const SimulatedHome world;
        const SceneRun run;

        {
            SCOPED_TRACE("the files");
            for (const auto& expected : alwaysWritten)
                expectPngPair(run, QString::fromLatin1(expected.shot), expected.width);
            for (const char* shot : withProfiles)
                expectPngPair(run, QString::fromLatin1(shot), 0);
            for (const char* picker : {"picker", "picker-many", "picker-guess"})
                expectPngPair(run, QString::fromLatin1(picker), PanelGeometry::pickerWidth);
            expectPngPair(run, QStringLiteral("toast-guess"), 0);
            // The app's icon is drawn beside its name.
            EXPECT_NE(QImage(run.file("toast-from-app", "light")), QImage(run.file("toast", "light")));
            // The doubled picker is taller than the picker it doubles.
            EXPECT_GT(QImage(run.file("picker-many", "light")).height(), QImage(run.file("picker", "light")).height());
        }
        {
            SCOPED_TRACE("what is put back");
            EXPECT_FALSE(run.prefs->routingOff());
            EXPECT_FALSE(run.prefs->pageSearch());
            EXPECT_TRUE(run.prefs->learned().isEmpty());
            EXPECT_TRUE(run.prefs->rules().isEmpty());
            EXPECT_FALSE(run.store->problem());
            EXPECT_FALSE(run.store->failed());

            // The many-choices scene doubles the list it finds and then gives it back.
            const QList<qsizetype>& lengths = run.choiceLengths;
            bool doubled = false;
            for (qsizetype i = 1; i + 1 < lengths.size() && !doubled; ++i) {
                if (lengths[i - 1] > 0 && lengths[i] == 2 * lengths[i - 1]) {
                    doubled = true;
                    EXPECT_EQ(lengths[i + 1], lengths[i - 1]);
                }
            }
            EXPECT_TRUE(doubled) << ::testing::PrintToString(lengths);

            // The history refused for the guess is read again afterwards, its mode untouched.
            const QString history = world.root + "/Google/Chrome/Profile 3/History";
            QTemporaryDir copies;
            EXPECT_TRUE(Files::copyPrivately(history, copies.filePath("History")));
            EXPECT_TRUE(QFileInfo(history).permissions() & QFileDevice::ReadOwner);
        }
        {
            SCOPED_TRACE("the learning line");
            const QStringList lines = run.printed.split(u'\n', Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 1) << qPrintable(run.printed);
            const QRegularExpression shape(QStringLiteral(R"(^learned: picked (.+); now first: (.+) \((.*)\)$)"));
            const QRegularExpressionMatch match = shape.match(lines.first());
            ASSERT_TRUE(match.hasMatch()) << qPrintable(lines.first());
            // Both names are profiles the store lists; the parentheses hold the first choice's reasons.
            QStringList names;
            for (const ProfilePtr& profile : run.store->profiles())
                names.append(profile->name());
            EXPECT_TRUE(names.contains(match.captured(1))) << qPrintable(lines.first());
            EXPECT_TRUE(names.contains(match.captured(2))) << qPrintable(lines.first());
            EXPECT_FALSE(match.captured(3).isEmpty()) << qPrintable(lines.first());
        }
    }
    // The simulated home pointed the temporary folder into itself.
    if (temporary)
        qputenv("TMPDIR", *temporary);
    else
        qunsetenv("TMPDIR");
}

TEST(PanelScenesWithoutProfiles, SkipTheScenesThatNeedOneAndWriteTheRest) {
    TestHome home;
    const SceneRun run;
    ASSERT_TRUE(run.store->profiles().empty());
    for (const auto& expected : alwaysWritten)
        expectPngPair(run, QString::fromLatin1(expected.shot), expected.width);
    for (const char* shot : withProfiles)
        EXPECT_FALSE(run.wrote(QString::fromLatin1(shot))) << shot;
    EXPECT_FALSE(run.wrote(QStringLiteral("picker-guess")));
    EXPECT_FALSE(run.wrote(QStringLiteral("toast-guess")));
    EXPECT_TRUE(run.printed.isEmpty()) << qPrintable(run.printed);
}
