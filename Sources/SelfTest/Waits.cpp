#include "Platform/MainQueue.h"
#include "SelfTest/SelfTest.h"

#include <QQuickWindow>

#include <atomic>
#include <memory>

namespace SelfTest {

bool drawn(QQuickWindow& window, const QString& what, double seconds) {
    // A render loop may swap on a thread of its own: the flag is shared and atomic.
    const auto swapped = std::make_shared<std::atomic<bool>>(false);
    const QMetaObject::Connection connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [swapped] { *swapped = true; }, Qt::DirectConnection);
    // A frame is asked for even when nothing changed, so that a still window draws too.
    window.update();
    const bool done = waitFor(
        what, [&] { return swapped->load() && window.isExposed(); }, seconds);
    QObject::disconnect(connection);
    return done;
}

bool queueTurned(double seconds) {
    const auto turned = std::make_shared<bool>(false);
    MainQueue::post([turned] { *turned = true; });
    return waitFor(
        QStringLiteral("the main queue to come round"), [&] { return *turned; }, seconds);
}

}
