#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

// The environment of the harness and the browsers: the test's home (folder) as the home, cache
// and temporary folder, and the application socket in it (socket).
QProcessEnvironment realBrowserEnvironment(const QString& folder, const QString& socket);

// The application's bridge harness (`--simulate --bridge`) on the simulated world in the test's
// home, its standard output read line by line.
class HarnessProcess {
public:
    explicit HarnessProcess(const QProcessEnvironment& environment);
    ~HarnessProcess();
    HarnessProcess(const HarnessProcess&) = delete;
    HarnessProcess& operator=(const HarnessProcess&) = delete;

    // Waits for a line equal to text that no earlier wait took; false when none came in time.
    bool saw(const QString& text, std::chrono::milliseconds within);
    // The lines so far that begin with prefix, taken by a wait or not.
    QStringList linesStarting(const QString& prefix);

    void command(const QString& line);
    // Ends the harness, as the application ends when it quits.
    void stop();

    QString output() const { return lines_.join(u'\n'); }

private:
    void readLines();

    QProcess process_;
    QStringList lines_;
    QSet<qsizetype> taken_;
};
