#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The setup window's numbers that its view, the window and the self-test share.
namespace SetupGeometry {

// The fixed width of the window's content and of the band across its top; its height follows
// the page.
inline constexpr int width = 580;

}

// The same numbers for the views: the QML singleton SetupGeometry.
class SetupGeometryValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SetupGeometry)
    QML_SINGLETON

    Q_PROPERTY(int width READ width CONSTANT)

public:
    using QObject::QObject;

    int width() const { return SetupGeometry::width; }
};
