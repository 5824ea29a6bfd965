#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The panel's numbers that the views, the window around them and the self-test share, kept in
// one place so that no copy can drift from the layout.
namespace PanelGeometry {

inline constexpr int width = 640;
inline constexpr int height = 480;
// Its width while the picker shows in it.
inline constexpr int pickerWidth = 660;
// Its height while a warning banner shows above the content.
inline constexpr int bannerHeight = 560;
// The profile rail, the main panel's left column, and the room inside its edges.
inline constexpr int railWidth = 224;
inline constexpr int railInset = 10;
// A profile's tile in the rail, as wide as the rail inside its edges; its round open button, and
// the room the tile's text gives up while the button shows (the button and a gap before it).
inline constexpr int tileWidth = railWidth - 2 * railInset;
inline constexpr int tileOpenButton = 28;
inline constexpr int tileButtonRoom = tileOpenButton + 12;
// The picker's grid: its columns (the arrow keys move up and down by a row), and the count of
// cards from which it scrolls in a fixed height.
inline constexpr int pickerColumns = 3;
inline constexpr int pickerScrollsFrom = 13;
// The height the grid scrolls in.
inline constexpr int pickerScrollHeight = 560;

}

// The same numbers for the views: the QML singleton PanelGeometry.
class PanelGeometryValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelGeometry)
    QML_SINGLETON

    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)
    Q_PROPERTY(int pickerWidth READ pickerWidth CONSTANT)
    Q_PROPERTY(int bannerHeight READ bannerHeight CONSTANT)
    Q_PROPERTY(int railWidth READ railWidth CONSTANT)
    Q_PROPERTY(int railInset READ railInset CONSTANT)
    Q_PROPERTY(int tileWidth READ tileWidth CONSTANT)
    Q_PROPERTY(int tileOpenButton READ tileOpenButton CONSTANT)
    Q_PROPERTY(int tileButtonRoom READ tileButtonRoom CONSTANT)
    Q_PROPERTY(int pickerColumns READ pickerColumns CONSTANT)
    Q_PROPERTY(int pickerScrollsFrom READ pickerScrollsFrom CONSTANT)
    Q_PROPERTY(int pickerScrollHeight READ pickerScrollHeight CONSTANT)

public:
    using QObject::QObject;

    int width() const { return PanelGeometry::width; }
    int height() const { return PanelGeometry::height; }
    int pickerWidth() const { return PanelGeometry::pickerWidth; }
    int bannerHeight() const { return PanelGeometry::bannerHeight; }
    int railWidth() const { return PanelGeometry::railWidth; }
    int railInset() const { return PanelGeometry::railInset; }
    int tileWidth() const { return PanelGeometry::tileWidth; }
    int tileOpenButton() const { return PanelGeometry::tileOpenButton; }
    int tileButtonRoom() const { return PanelGeometry::tileButtonRoom; }
    int pickerColumns() const { return PanelGeometry::pickerColumns; }
    int pickerScrollsFrom() const { return PanelGeometry::pickerScrollsFrom; }
    int pickerScrollHeight() const { return PanelGeometry::pickerScrollHeight; }
};
