#pragma once

#include <QStringView>
#include <QUrl>
#include <QVariantMap>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

// The program's QML module, "Brevanto", compiled in. Its files are loaded by their qrc URLs.
namespace QmlModule {

// Lets the engine resolve `import Brevanto` to the compiled-in module and serve the stroke icons
// ("image://icon/..."). Call once per engine, before anything of the module is loaded.
void prepare(QQmlEngine& engine);

// The URL of one of the module's files, given by its path inside the module:
// url(u"Panel/ContentView.qml").
QUrl url(QStringView file);

// What a view that does not load means to its caller. The views are compiled in, so it is a
// broken build: the application's own panel and notices cannot go on without theirs, while a
// window or a check that can shows nothing and says why.
enum class OnFailure { stop, log };

// An item of the component with its initial (required) properties set, owned by C++: by the
// caller, or by the parent it is given. When none is made, what the component said is logged (or
// the program stops, as asked), whatever was made instead is deleted, and the result is null.
QQuickItem* create(QQmlComponent& component, const QVariantMap& properties = {}, OnFailure onFailure = OnFailure::log);
// The same from one of the module's files, on an engine made ready here.
QQuickItem* create(QQmlEngine& engine, QStringView file, const QVariantMap& properties = {},
                   OnFailure onFailure = OnFailure::log);

}
