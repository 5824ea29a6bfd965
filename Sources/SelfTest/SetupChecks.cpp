#include "Interface/QmlModule.h"
#include "Interface/Setup/SetupGeometry.h"
#include "Interface/Setup/SetupModel.h"
#include "Interface/Setup/SetupWindow.h"
#include "SelfTest/Families.h"
#include "SelfTest/SelfTest.h"
#include "SelfTest/SetupFlow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <iterator>

namespace SelfTest {

namespace {

// One page of the setup view alone in a frameless window of SetupGeometry::width × 700, parked and
// audited, then closed. The view starts as the setup window starts it, reading the system as it
// is made.
void auditPage(Store& store, Prefs& prefs, QQmlComponent& component, SetupPages::Page page) {
    SetupModel model(store, prefs);
    model.startAt(page);
    QQuickWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    window.resize(SetupGeometry::width, 700);
    // Made after the window and the model, so that it goes first.
    const std::unique_ptr<QQuickItem> view(
        QmlModule::create(component, {{QStringLiteral("setup"), QVariant::fromValue(&model)}}));
    if (view) {
        view->setParentItem(window.contentItem());
        view->setSize(window.size());
    }
    park(window);
    model.start();
    // The audit reads the page once the window has drawn it.
    audit(window, QStringLiteral("setup › ") + SetupPages::rawValue(page));
    window.close();
    model.stop();
}

}

void setupChecks(Run& run) {
    Store& store = *run.store;
    Prefs& prefs = *run.prefs;

    // The window's end callback fills the end box (its value) and nothing else is read of it.
    SetupFlow::Opened setup = SetupFlow::open(store, prefs);
    // The content's size: the desktop's decorations around it are not the window's to choose.
    const QSizeF size = setup.window->geometry().size();
    check(QStringLiteral("setup opens at its content's size"),
          std::abs(size.width() - SetupGeometry::width) < 1 && size.height() > 400, [&] { return describe(size); });
    audit(*setup.window, QStringLiteral("setup"));

    {
        QQmlEngine engine;
        QmlModule::prepare(engine);
        QQmlComponent component(&engine, QmlModule::url(u"Setup/SetupView.qml"));
        // Every page of the flow but the first, which the window shows.
        const std::vector<SetupPages::Page> pages = SetupPages::pages(store.index());
        for (auto page = std::next(pages.begin()); page != pages.end(); ++page)
            auditPage(store, prefs, component, *page);
    }

    setupFlow(store, prefs, suite);

    setup.window.reset();
    // A closed window reports its end a turn of the main queue later.
    waitUntil([&] { return setup.ended->value.has_value(); }, 3);
    const std::optional<bool> box = setup.ended->value;
    check(QStringLiteral("closing setup ends it, keeping the defaults"), box == false, [&] {
        return box ? QStringLiteral("Optional(") + (*box ? QStringLiteral("true") : QStringLiteral("false")) + u')'
                   : QStringLiteral("nil");
    });
}

}
