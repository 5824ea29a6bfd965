/*
 * Lays out the child items as a grid from scratch whenever a child, a card's implicit height, the
 * width or a grid property changes. All of these lead to arrange(), which places the cards and
 * reports the total height as the implicit height.
 */
#include "Interface/Panel/PickerGrid.h"

#include <algorithm>

PickerGrid::PickerGrid(QQuickItem* parent) : QQuickItem(parent) {
}

void PickerGrid::setColumns(int columns) {
    // At least one column: arrange() divides by the count and steps through the cards by it.
    columns = std::max(1, columns);
    if (columns == columns_)
        return;
    columns_ = columns;
    arrange();
    emit columnsChanged();
}

void PickerGrid::setColumnSpacing(qreal spacing) {
    if (spacing == columnSpacing_)
        return;
    columnSpacing_ = spacing;
    arrange();
    emit columnSpacingChanged();
}

void PickerGrid::setRowSpacing(qreal spacing) {
    if (spacing == rowSpacing_)
        return;
    rowSpacing_ = spacing;
    arrange();
    emit rowSpacingChanged();
}

QList<QQuickItem*> PickerGrid::cards() const {
    QList<QQuickItem*> found;
    for (QQuickItem* child : childItems()) {
        // Matched by class name through the meta-object, which needs no private Qt Quick header.
        if (!child->inherits("QQuickRepeater"))
            found.append(child);
    }
    return found;
}

void PickerGrid::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange) {
        // A card's size settles as its bindings do: each change arranges the grid again.
        connect(value.item, &QQuickItem::implicitHeightChanged, this, &PickerGrid::arrange);
        arrange();
    } else if (change == ItemChildRemovedChange) {
        // The child may live on under another parent, and its height must no longer arrange this
        // grid.
        disconnect(value.item, nullptr, this, nullptr);
        arrange();
    }
}

void PickerGrid::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width shapes the cells; the height is a result of arranging.
    if (newGeometry.width() != oldGeometry.width())
        arrange();
}

void PickerGrid::arrange() {
    // Sizing a card can change its implicit height, which asks again: that request is taken up
    // once this pass ends, a few times at most (a text that wraps settles in one).
    if (arranging_) {
        again_ = true;
        return;
    }
    arranging_ = true;
    int passes = 0;
    do {
        again_ = false;
        const QList<QQuickItem*> items = cards();
        // At 640 wide with 3 columns and spacing 20, a cell is (640 - 40) / 3 = 200. A grid
        // narrower than its spacing gives 0, not a negative width.
        const qreal cellWidth = std::max<qreal>(0, (width() - columnSpacing_ * (columns_ - 1)) / columns_);
        qreal top = 0;
        for (qsizetype first = 0; first < items.size(); first += columns_) {
            const qsizetype end = std::min<qsizetype>(items.size(), first + columns_);
            qreal tallest = 0;
            for (qsizetype at = first; at < end; ++at)
                tallest = std::max(tallest, items[at]->implicitHeight());
            for (qsizetype at = first; at < end; ++at) {
                QQuickItem* card = items[at];
                card->setPosition(QPointF(qreal(at - first) * (cellWidth + columnSpacing_), top));
                card->setSize(QSizeF(cellWidth, tallest));
            }
            // No spacing after the last row, so the implicit height ends at its cards.
            top += tallest + (end < items.size() ? rowSpacing_ : 0);
        }
        // Can run three passes at most; a request made during the third is dropped, so sizes that
        // never settle cannot loop forever.
        setImplicitHeight(top);
    } while (again_ && ++passes < 3);
    arranging_ = false;
}
