#include "Interface/Panel/ContentView.h"

#include "Interface/Models/PrefsModel.h"
#include "Interface/Models/StoreModel.h"
#include "Interface/Panel/SignalRelay.h"
#include "Interface/QmlModule.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace ContentView {

QQuickItem* make(QQmlEngine& engine, std::shared_ptr<Store> store, std::shared_ptr<Prefs> prefs,
                 std::function<void()> dismiss, std::function<void()> openSettings, Hooks hooks) {
    QmlModule::prepare(engine);
    auto* storeModel = new StoreModel(std::move(store));
    auto* prefsModel = new PrefsModel(std::move(prefs));
    QQmlComponent component(&engine, QmlModule::url(u"Panel/ContentView.qml"));
    auto* view = qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("store"), QVariant::fromValue(storeModel)},
                                               {QStringLiteral("prefs"), QVariant::fromValue(prefsModel)}}));
    // The view is compiled into the program: when it does not load, the build is broken.
    if (!view)
        qFatal("The panel's root view did not load: %s", qPrintable(component.errorString()));
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    storeModel->setParent(view);
    prefsModel->setParent(view);
    new SignalRelay(view, "dismiss()", std::move(dismiss));
    new SignalRelay(view, "openSettings()", std::move(openSettings));
    new SignalRelay(view, "saveHelper()", std::move(hooks.saveHelper));
    new SignalRelay(view, "quit()", std::move(hooks.quit));
    return view;
}

}
