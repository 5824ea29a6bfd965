#include "Interface/Controls/Render.h"

#include "Interface/Controls/Theme.h"

#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

namespace Render {

namespace {

// Longer than any first frame takes, short enough that a window that never draws ends a run.
constexpr int limitMs = 5000;

}

QImage grab(QQuickWindow& window, const Appearance& appearance) {
    const std::optional<Appearance> before = Theme::forcedAppearance();
    Theme::force(appearance);

    bool drawn = false;
    QEventLoop loop;
    const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (window.isExposed()) {
            drawn = true;
            loop.quit();
        }
    });
    if (!window.isVisible())
        window.show();
    window.update();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    if (!drawn)   // a window may draw at once when shown
        loop.exec();
    QObject::disconnect(connection);

    QImage image = drawn ? window.grabWindow() : QImage();
    Theme::force(before);
    return image;
}

}
