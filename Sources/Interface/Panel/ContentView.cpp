/*
 * Builds the panel's root item: wraps the store and the preferences in models, creates the QML
 * view with them as its properties, and relays the view's signals to the callbacks. The view must
 * exist before the models can be parented to it or the relays attached.
 */
#include "Interface/Panel/ContentView.h"

#include "Interface/Models/PrefsModel.h"
#include "Interface/Models/StoreModel.h"
#include "Interface/Panel/SignalRelay.h"
#include "Interface/QmlModule.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace ContentView {

QQuickItem* make(QQmlEngine& engine, std::shared_ptr<Store> store, std::shared_ptr<Prefs> prefs,
                 std::function<void()> dismiss, std::function<void()> openSettings, Hooks hooks) {
    // Made without a parent, as the view that will own it does not exist yet.
    auto* storeModel = new StoreModel(std::move(store));
    auto* prefsModel = new PrefsModel(std::move(prefs));
    QQuickItem* view = QmlModule::create(engine, u"Panel/ContentView.qml",
                                         {{QStringLiteral("store"), QVariant::fromValue(storeModel)},
                                          {QStringLiteral("prefs"), QVariant::fromValue(prefsModel)}},
                                         QmlModule::OnFailure::stop);
    // Qt deletes children with their parent, so the models, and their shares in the store and the
    // preferences, go when the view does.
    storeModel->setParent(view);
    prefsModel->setParent(view);
    new SignalRelay(view, "dismiss()", std::move(dismiss));
    new SignalRelay(view, "openSettings()", std::move(openSettings));
    new SignalRelay(view, "saveHelper()", std::move(hooks.saveHelper));
    new SignalRelay(view, "quit()", std::move(hooks.quit));
    return view;
}

}
