#pragma once

#include "Interface/Panel/PanelGeometry.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The picker's grid of cards: its children in rows of `columns`, in the order of its child items,
// every column as wide as the others and every card as tall as the tallest of its row; its
// implicit height is the rows' heights with the spacing between them. A Repeater among the
// children is left out.
//
// Cards come and go with every pick. The arrangement is worked out afresh from the child items
// each time something changes and nothing of a child is kept between two arrangements, so a card
// that was let go can never be arranged again (Qt 6.4's layouts keep their items until their next
// polish, and arrange them on a size change that comes first). Main thread only.
class PickerGrid : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(qreal columnSpacing READ columnSpacing WRITE setColumnSpacing NOTIFY columnSpacingChanged)
    Q_PROPERTY(qreal rowSpacing READ rowSpacing WRITE setRowSpacing NOTIFY rowSpacingChanged)

public:
    explicit PickerGrid(QQuickItem* parent = nullptr);

    int columns() const { return columns_; }
    void setColumns(int columns);
    qreal columnSpacing() const { return columnSpacing_; }
    void setColumnSpacing(qreal spacing);
    qreal rowSpacing() const { return rowSpacing_; }
    void setRowSpacing(qreal spacing);

signals:
    void columnsChanged();
    void columnSpacingChanged();
    void rowSpacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    // The children it arranges, in order.
    QList<QQuickItem*> cards() const;
    void arrange();

    int columns_ = PanelGeometry::pickerColumns;
    qreal columnSpacing_ = 0;
    qreal rowSpacing_ = 0;
    bool arranging_ = false;
    bool again_ = false;
};
