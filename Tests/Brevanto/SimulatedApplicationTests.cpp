#include "Shell/RunningCopy.h"
#include "Support/TestHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The simulated world's application run from a shell as a user would, in a fresh home without a
// network (the test home's proxy is a closed port), beside the real application.

namespace {

// Bounds far above what any of it takes; only a fault reaches them.
constexpr int graceMs = 60000;

bool eventually(const std::function<bool()>& ready) {
    QElapsedTimer waited;
    waited.start();
    while (!ready()) {
        if (waited.elapsed() > graceMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

class FreshHome {
public:
    FreshHome() {
        for (const QString folder : {"run", "logs"})
            ::chmod(QFile::encodeName(home.makeFolder(folder)).constData(), 0700);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", home.path());
        environment.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        environment.insert("TMPDIR", home.path());
        environment.insert("XDG_RUNTIME_DIR", home.path() + "/run");
        environment.insert("BV_LOGS", home.path() + "/logs");
        environment.insert("BREVANTO_TIMING", "1");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // A first start shows setup, and ended while that window shows it leaves Qt's engine to
        // LeakSanitizer; that is not what these tests are about.
        environment.insert("LSAN_OPTIONS", "detect_leaks=0");
        return environment;
    }

    QString world() const { return home.path() + "/Brevanto-simulation-" + QString::number(::geteuid()); }
    QString simulatedSocket() const { return world() + u'/' + RunningCopy::socketName; }
    QString realSocket() const { return home.path() + "/run/Brevanto/" + RunningCopy::socketName; }

    std::unique_ptr<QProcess> launch(const QStringList& arguments) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->start(BREVANTO_EXECUTABLE, arguments);
        EXPECT_TRUE(process->waitForStarted(graceMs));
        return process;
    }

    Finished run(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(BREVANTO_EXECUTABLE, arguments);
        EXPECT_TRUE(process.waitForFinished(graceMs));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    QString timing() const {
        QFile log(home.path() + "/logs/timing.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    TestHome home;
};

// Ended as asked: status 0, and its hand-off socket gone with it.
void quitWith(const FreshHome& home, const QStringList& arguments, QProcess& application, const QString& socket) {
    const Finished quit = home.run(arguments);
    EXPECT_EQ(quit.out, "✓ Brevanto quit.\n") << quit.err.toStdString();
    EXPECT_EQ(quit.status, 0);
    ASSERT_TRUE(application.waitForFinished(graceMs));
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(application.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(socket));
}

}

TEST(SimulatedApplication, AFreshHomeWithoutANetworkStartsAndRoutesALinkAndLaterStartsHandTheirsOver) {
    FreshHome fresh;
    const auto application = fresh.launch({"--simulate", "https://github.com/"});
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(fresh.simulatedSocket()); }));
    // The link it was started with is routed and opened in a made-up profile.
    ASSERT_TRUE(eventually([&] { return fresh.timing().contains("link handed to "); })) << fresh.timing().toStdString();
    EXPECT_TRUE(fresh.timing().contains("link arrived: github.com\n"));

    // A second simulated start hands its link to the running one and ends; so does one without
    // a link, which shows the panel.
    const Finished second = fresh.run({"--simulate", "https://en.wikipedia.org/"});
    EXPECT_EQ(second.status, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.startsWith("Simulated browser data in " + fresh.world() + "\n")) << second.err.toStdString();
    ASSERT_TRUE(eventually([&] { return fresh.timing().contains("link arrived: en.wikipedia.org\n"); }));
    EXPECT_EQ(fresh.run({"--simulate"}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(fresh.realSocket()));
    // `--quit` asks only the real application, which does not run.
    EXPECT_EQ(fresh.run({"--quit"}).out, "Brevanto isn't running.\n");
    EXPECT_EQ(application->state(), QProcess::Running);

    quitWith(fresh, {"--simulate", "--quit"}, *application, fresh.simulatedSocket());
}

TEST(SimulatedApplication, RunsBesideTheRealOneAndEachQuitEndsOnlyItsOwnKind) {
    FreshHome fresh;
    const auto real = fresh.launch({});
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(fresh.realSocket()); }));
    const auto simulated = fresh.launch({"--simulate"});
    ASSERT_TRUE(eventually([&] { return QFileInfo::exists(fresh.simulatedSocket()); }));
    // Each registers once its application object is made, a moment after its socket.
    const auto registered = [&](const QProcess& process) {
        return QFileInfo::exists(fresh.home.path() + "/run/Brevanto/applications/"
                                 + QString::number(process.processId()));
    };
    ASSERT_TRUE(eventually([&] { return registered(*real) && registered(*simulated); }));

    quitWith(fresh, {"--simulate", "--quit"}, *simulated, fresh.simulatedSocket());
    EXPECT_EQ(real->state(), QProcess::Running);
    quitWith(fresh, {"--quit"}, *real, fresh.realSocket());
}
