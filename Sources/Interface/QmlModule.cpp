#include "Interface/QmlModule.h"

#include "Interface/Controls/Icons.h"
#include "Platform/Log.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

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

QQuickItem* create(QQmlComponent& component, const QVariantMap& properties, OnFailure onFailure) {
    std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
    if (auto* item = qobject_cast<QQuickItem*>(made.get())) {
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        made.release();
        return item;
    }
    const QString problem = component.url().toString() + QStringLiteral(" did not load: ")
        + (made ? QStringLiteral("it is no item") : component.errorString());
    if (onFailure == OnFailure::stop)
        qFatal("%s", qPrintable(problem));
    Log::error(QStringLiteral("interface"), problem);
    return nullptr;
}

QQuickItem* create(QQmlEngine& engine, QStringView file, const QVariantMap& properties, OnFailure onFailure) {
    prepare(engine);
    QQmlComponent component(&engine, url(file));
    return create(component, properties, onFailure);
}

}
