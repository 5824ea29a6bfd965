/*
 * Runs each task on a detached thread that owns its QProcess and uses only blocking waits, so no
 * event loop is needed.
 */
#include "Platform/UserTask.h"

#include <QProcess>

#include <algorithm>
#include <cmath>
#include <thread>

namespace UserTask {
namespace {

int milliseconds(double seconds) {
    // waitForFinished takes -1 as no limit, so a zero, negative or non-finite limit becomes 1
    // instead. Others round up, 0.0015 seconds giving 2, and the cap keeps the cast within int.
    if (!std::isfinite(seconds) || seconds <= 0)
        return 1;
    return int(std::min(std::ceil(seconds * 1000), 86'400'000.0));
}

}

void run(const QString& path, const QStringList& arguments, double limit, std::function<void(Result)> done) {
    std::thread([path, arguments, limit, done = std::move(done)] {
        QProcess task;
        task.setProgram(path);
        task.setArguments(arguments);
        task.setStandardInputFile(QProcess::nullDevice());
        task.start();
        if (!task.waitForStarted(-1)) {
            done(NotStarted{task.errorString()});
            return;
        }
        // The wait also returns false for a task that has already ended, so the state decides
        // whether the limit really passed.
        if (!task.waitForFinished(milliseconds(limit)) && task.state() != QProcess::NotRunning) {
            // Told before the task is ended, so the caller does not wait out the grace second.
            done(TimedOut{});
            task.terminate();
            if (!task.waitForFinished(1000)) {
                task.kill();
                task.waitForFinished(-1);
            }
            return;
        }
        Finished finished;
        finished.output = task.readAllStandardOutput();
        finished.errors = task.readAllStandardError();
        if (task.exitStatus() != QProcess::NormalExit)
            finished.description = QStringLiteral("the task was stopped by a signal");
        else if (task.exitCode() != 0)
            finished.description = QStringLiteral("the task ended with status %1").arg(task.exitCode());
        finished.succeeded = finished.description.isEmpty();
        done(std::move(finished));
    }).detach();
}

}
