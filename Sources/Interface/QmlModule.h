#pragma once

#include <QStringView>
#include <QUrl>

class QQmlEngine;

// The program's QML module, "Brevanto", compiled in. Its files are loaded by their qrc URLs.
namespace QmlModule {

// Lets the engine resolve `import Brevanto` to the compiled-in module and serve the stroke icons
// ("image://icon/..."). Call once per engine, before anything of the module is loaded.
void prepare(QQmlEngine& engine);

// The URL of one of the module's files, given by its path inside the module:
// url(u"Panel/ContentView.qml").
QUrl url(QStringView file);

}
