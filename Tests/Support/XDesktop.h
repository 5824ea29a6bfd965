#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// An X desktop of a test's own, as a user has one: a virtual screen (Xvfb, which picks a free
// display), a session bus, a window manager (openbox) and a tray host at the top right (trayer).
// Everything it started ends with it.
class XDesktop {
public:
    static constexpr int width = 1600;
    static constexpr int height = 1000;

    XDesktop();
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    // Whether the window manager has announced itself and the tray host's window is there.
    bool ready() const { return ready_; }
    // Why the desktop is not ready: the step that failed and what its program said.
    const QString& problem() const { return problem_; }
    // DISPLAY and the bus's address on top of this process's environment.
    const QProcessEnvironment& environment() const { return environment_; }
    // Polls the condition every 0.1 s until it holds or the seconds are over (once more at the
    // end): the programs on the desktop run on their own clocks.
    static bool eventually(const std::function<bool()>& holds, double seconds);
    // What a desktop tool prints, run to its end (nothing after 10 s).
    QString run(const QString& tool, const QStringList& arguments) const;

    // A process started in the environment given, or none when it did not start.
    static std::unique_ptr<QProcess> started(const QString& program, const QStringList& arguments,
                                             const QProcessEnvironment& environment,
                                             QProcess::ProcessChannelMode channels = QProcess::SeparateChannels);
    // Terminates the process, and kills it when it does not end.
    static void end(QProcess& process);

private:
    // The first line the process writes on its standard output, without it; empty when none came in time.
    static QByteArray firstLine(QProcess* process, const QDeadlineTimer& deadline);
    // Whether done() held while the process ran, before the deadline.
    bool until(QProcess* process, const QDeadlineTimer& deadline, const std::function<bool()>& done) const;
    // How the process stands and what it said on its standard error, for a failure's message.
    static QString said(QProcess* process);

    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> windowManager_;
    std::unique_ptr<QProcess> trayHost_;
    bool ready_ = false;
    QString problem_;
};
