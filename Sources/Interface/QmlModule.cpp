#include "Interface/QmlModule.h"

#include "Interface/Controls/Icons.h"

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>

// The module is a static plugin; importing it here registers it with every engine of the process
// that links this library.
Q_IMPORT_QML_PLUGIN(BrevantoPlugin)

namespace QmlModule {

namespace {
// Where the module's files lie in the resources; Qt 6.4 does not search it by itself.
const QString importPath = QStringLiteral("qrc:/qt/qml");
}

void prepare(QQmlEngine& engine) {
    if (!engine.importPathList().contains(importPath))
        engine.addImportPath(importPath);
    if (!engine.imageProvider(QStringLiteral("icon")))
        engine.addImageProvider(QStringLiteral("icon"), new IconProvider);   // the engine owns it
}

QUrl url(QStringView file) {
    return QUrl(importPath + QStringLiteral("/Brevanto/") + file.toString());
}

}
