/*
 * Starts one program, waits for it and hands back its exit code, unless a replacement function is
 * set, which is then called in its place.
 */
#include "Platform/ProcessRunner.h"

#include <QProcess>

#include <mutex>

namespace ProcessRunner {
namespace {

std::mutex lock;
std::function<std::optional<int>(const QString&, const QStringList&)> replacement;

}

std::optional<int> run(const QString& program, const QStringList& arguments) {
    std::function<std::optional<int>(const QString&, const QStringList&)> runner;
    {
        std::lock_guard guard(lock);
        // Copied so that the call happens outside the lock; a runner may then call setForTesting()
        // itself without a deadlock.
        runner = replacement;
    }
    if (runner)
        return runner(program, arguments);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    // The -1 lifts the default time limit, so this blocks for as long as the helper runs.
    if (!process.waitForStarted() || !process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process.exitCode();
}

void setForTesting(std::function<std::optional<int>(const QString&, const QStringList&)> runner) {
    std::lock_guard guard(lock);
    replacement = std::move(runner);
}

}
