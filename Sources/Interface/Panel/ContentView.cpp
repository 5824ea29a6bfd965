#include "Interface/Panel/ContentView.h"

#include "Interface/Models/PrefsModel.h"
#include "Interface/Models/StoreModel.h"
#include "Interface/QmlModule.h"

#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

// Runs an action when the view's signal of that name is emitted; lives as long as the view.
class Action : public QObject {
    Q_OBJECT
public:
    Action(QObject* view, const char* signal, std::function<void()> run) : QObject(view), run_(std::move(run)) {
        const QMetaObject* type = view->metaObject();
        const QMetaMethod emitted = type->method(type->indexOfSignal(signal));
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("fire()"));
        connect(view, emitted, this, slot);
    }

public slots:
    void fire() {
        if (run_)
            run_();
    }

private:
    std::function<void()> run_;
};

}

namespace ContentView {

QQuickItem* make(QQmlEngine& engine, std::shared_ptr<Store> store, std::shared_ptr<Prefs> prefs,
                 std::function<void()> dismiss, std::function<void()> openSettings) {
    QmlModule::prepare(engine);
    auto* storeModel = new StoreModel(std::move(store));
    auto* prefsModel = new PrefsModel(std::move(prefs));
    QQmlComponent component(&engine, QmlModule::url(u"Panel/ContentView.qml"));
    auto* view = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("store"), QVariant::fromValue(storeModel)},
         {QStringLiteral("prefs"), QVariant::fromValue(prefsModel)}}));
    // The view is compiled into the program: when it does not load, the build is broken.
    if (!view)
        qFatal("The panel's root view did not load: %s", qPrintable(component.errorString()));
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    storeModel->setParent(view);
    prefsModel->setParent(view);
    new Action(view, "dismiss()", std::move(dismiss));
    new Action(view, "openSettings()", std::move(openSettings));
    return view;
}

}

#include "ContentView.moc"
