/*
 * Runs the application as a child process and turns its standard output into lines a test can wait
 * for. Lines pile up in lines_, which only grows, so the indexes kept in taken_ stay valid; a wait
 * that succeeds uses up one line, so two equal lines satisfy two waits. Nothing is read in the
 * background: output is gathered only while saw, linesStarting or stop runs, and output() shows
 * what they have gathered so far.
 */
#include "RealBrowser/HarnessProcess.h"

#include <csignal>
#include <sys/prctl.h>

using namespace std::chrono_literals;

QProcessEnvironment realBrowserEnvironment(const QString& folder, const QString& socket) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", folder);
    environment.insert("XDG_CACHE_HOME", folder + "/.cache");
    environment.insert("TMPDIR", folder);
    environment.insert("BV_SOCKET", socket);
    return environment;
}

HarnessProcess::HarnessProcess(const QProcessEnvironment& environment) {
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // It runs until killed: should the test itself be killed, so is the harness.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(BREVANTO_EXECUTABLE, {"--simulate", "--bridge"});
}

HarnessProcess::~HarnessProcess() {
    stop();
}

void HarnessProcess::readLines() {
    while (process_.canReadLine())
        lines_ << QString::fromUtf8(process_.readLine()).chopped(1);
}

bool HarnessProcess::saw(const QString& text, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (true) {
        readLines();
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            if (lines_[i] == text && !taken_.contains(i)) {
                taken_.insert(i);
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || process_.state() == QProcess::NotRunning)
            return false;
        // Waits in slices of at most 500 ms: with 1200 ms left and no output they last 500, 500
        // and 200, and after each the lines and the process state are looked at again.
        process_.waitForReadyRead(int(std::min<qint64>(left.count(), 500)));
    }
}

QStringList HarnessProcess::linesStarting(const QString& prefix) {
    // canReadLine knows only what QProcess has buffered; a wait of 0 ms takes in what is already
    // in the pipe without blocking.
    if (process_.state() != QProcess::NotRunning)
        process_.waitForReadyRead(0);
    readLines();
    QStringList found;
    for (const QString& line : lines_) {
        if (line.startsWith(prefix))
            found << line;
    }
    return found;
}

void HarnessProcess::command(const QString& line) {
    process_.write((line + u'\n').toUtf8());
    process_.waitForBytesWritten(10000);
}

void HarnessProcess::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    readLines();
    process_.kill();
    process_.waitForFinished(10000);
    readLines();
}
