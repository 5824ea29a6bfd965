#include "Support/XDesktop.h"

#include <QDeadlineTimer>
#include <QThread>

XDesktop::XDesktop() {
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove("WAYLAND_DISPLAY");
    base.remove("QT_QPA_PLATFORM");
    // Each step waits for the one before it: a tray host that starts before the window manager has
    // taken the screen, or a window manager before the server answers, may never come up.
    const QDeadlineTimer deadline(60000);

    // Xvfb picks a free display and writes its number, ended by a new line, to the descriptor given.
    xvfb_ = started(
        "Xvfb",
        {"-displayfd", "1", "-screen", "0", QStringLiteral("%1x%2x24").arg(width).arg(height), "-nolisten", "tcp"},
        base);
    const QString number = QString::fromUtf8(firstLine(xvfb_.get(), deadline));
    if (number.isEmpty()) {
        problem_ = "Xvfb named no display" + said(xvfb_.get());
        return;
    }
    environment_ = base;
    environment_.insert("DISPLAY", u':' + number);

    // The desktop's own programs read the system's data and configuration folders, never a test
    // home's: the bus's accessibility launcher its settings schemas (it aborts without them), the
    // window manager its theme and key bindings (it exits without a theme).
    QProcessEnvironment system = environment_;
    system.remove("XDG_DATA_DIRS");
    system.remove("XDG_CONFIG_DIRS");
    bus_ = started("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, system);
    const QString address = QString::fromUtf8(firstLine(bus_.get(), deadline));
    if (address.isEmpty()) {
        problem_ = "the session bus gave no address" + said(bus_.get());
        return;
    }
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", address);
    system.insert("DBUS_SESSION_BUS_ADDRESS", address);

    // The window manager has started once it has announced itself on the root window.
    windowManager_ = started("openbox", {}, system);
    if (!until(windowManager_.get(), deadline, [&] {
            return run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
        })) {
        problem_ = "openbox did not announce itself" + said(windowManager_.get());
        return;
    }
    trayHost_ = started(
        "trayer",
        {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType", "true"},
        environment_);
    if (!until(trayHost_.get(), deadline, [&] { return !run("xdotool", {"search", "--class", "trayer"}).isEmpty(); })) {
        problem_ = "trayer showed no window" + said(trayHost_.get());
        return;
    }
    ready_ = true;
}

QByteArray XDesktop::firstLine(QProcess* process, const QDeadlineTimer& deadline) {
    if (!process)
        return {};
    QByteArray read;
    while (!read.contains('\n') && !deadline.hasExpired()
           && (process->bytesAvailable() > 0 || process->waitForReadyRead(int(deadline.remainingTime()))))
        read += process->readAllStandardOutput();
    return read.contains('\n') ? read.left(read.indexOf('\n')).trimmed() : QByteArray();
}

bool XDesktop::until(QProcess* process, const QDeadlineTimer& deadline, const std::function<bool()>& done) const {
    while (process && process->state() == QProcess::Running && !deadline.hasExpired()) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return false;
}

QString XDesktop::said(QProcess* process) {
    if (!process)
        return QStringLiteral(": it did not start");
    const QString error = QString::fromUtf8(process->readAllStandardError()).trimmed();
    const QString state = process->state() == QProcess::Running
        ? QStringLiteral("still running")
        : QStringLiteral("it ended with %1").arg(process->exitCode());
    return QStringLiteral(" (%1)%2").arg(state, error.isEmpty() ? QString() : QStringLiteral(": ") + error);
}

XDesktop::~XDesktop() {
    for (auto* process : {&trayHost_, &windowManager_, &bus_, &xvfb_}) {
        if (*process)
            end(**process);
    }
}

bool XDesktop::eventually(const std::function<bool()>& holds, double seconds) {
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!deadline.hasExpired()) {
        if (holds())
            return true;
        QThread::msleep(100);
    }
    return holds();
}

QString XDesktop::run(const QString& tool, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment_);
    process.start(tool, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

std::unique_ptr<QProcess> XDesktop::started(const QString& program, const QStringList& arguments,
                                            const QProcessEnvironment& environment,
                                            QProcess::ProcessChannelMode channels) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(channels);
    process->start(program, arguments);
    return process->waitForStarted(10000) ? std::move(process) : nullptr;
}

void XDesktop::end(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(2000);
}
