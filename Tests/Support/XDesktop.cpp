#include "Support/XDesktop.h"

#include <QDeadlineTimer>
#include <QThread>

XDesktop::XDesktop() {
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove("WAYLAND_DISPLAY");
    base.remove("QT_QPA_PLATFORM");

    // Xvfb picks a free display and writes its number to the descriptor given.
    xvfb_ = started(
        "Xvfb",
        {"-displayfd", "1", "-screen", "0", QStringLiteral("%1x%2x24").arg(width).arg(height), "-nolisten", "tcp"},
        base);
    if (!xvfb_ || !xvfb_->waitForReadyRead(10000))
        return;
    const QString number = QString::fromUtf8(xvfb_->readLine()).trimmed();
    if (number.isEmpty())
        return;
    environment_ = base;
    environment_.insert("DISPLAY", u':' + number);

    // The desktop's own programs read the system's data and configuration folders, never a test
    // home's: the bus's accessibility launcher its settings schemas (it aborts without them), the
    // window manager its theme and key bindings (it exits without a theme).
    QProcessEnvironment system = environment_;
    system.remove("XDG_DATA_DIRS");
    system.remove("XDG_CONFIG_DIRS");
    bus_ = started("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, system);
    if (!bus_ || !bus_->waitForReadyRead(10000))
        return;
    environment_.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus_->readLine()).trimmed());
    system.insert("DBUS_SESSION_BUS_ADDRESS", environment_.value("DBUS_SESSION_BUS_ADDRESS"));

    windowManager_ = started("openbox", {}, system);
    trayHost_ = started(
        "trayer",
        {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24", "--SetDockType", "true"},
        environment_);
    if (!windowManager_ || !trayHost_)
        return;
    // Ready once the window manager has announced itself on the root window and the tray host's
    // window is there.
    const QDeadlineTimer deadline(30000);
    do {
        ready_ = windowManager_->state() == QProcess::Running
            && run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")
            && !run("xdotool", {"search", "--class", "trayer"}).isEmpty();
        if (!ready_)
            QThread::msleep(100);
    } while (!ready_ && !deadline.hasExpired());
}

XDesktop::~XDesktop() {
    for (auto* process : {&trayHost_, &windowManager_, &bus_, &xvfb_}) {
        if (*process)
            end(**process);
    }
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
