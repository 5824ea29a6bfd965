#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The settings window's numbers that its view, the window and the self-test share.
namespace SettingsGeometry {

// The fixed width of the window's content; its height follows the selected tab.
inline constexpr int width = 640;

}

// The same numbers for the views: the QML singleton SettingsGeometry.
class SettingsGeometryValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsGeometry)
    QML_SINGLETON

    Q_PROPERTY(int width READ width CONSTANT)

public:
    using QObject::QObject;

    int width() const { return SettingsGeometry::width; }
};
