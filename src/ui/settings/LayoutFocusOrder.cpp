/*
 * Gathers the Tab stops found by walking the layouts below a root widget, then links neighbours in
 * the tab chain. The two collectStops overloads call each other, one for a widget and one for a
 * layout, and append to one shared list, so the order of the walk becomes the Tab order.
 */
#include "ui/settings/LayoutFocusOrder.h"

#include <QGridLayout>
#include <QLayout>
#include <QList>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace quillorna {
namespace {

void collectStops(const QLayout* layout, QList<QWidget*>& stops);

void collectStops(QWidget* widget, QList<QWidget*>& stops)
{
    // A widget with a focus proxy hands its focus on, so it is no stop itself; the proxy is
    // collected where its own layout holds it.
    if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->focusProxy() == nullptr) {
        stops.append(widget);
    }
    if (const QLayout* layout = widget->layout()) {
        collectStops(layout, stops);
    }
}

// The layout's items as they stand: a grid's by row, then column; a box's in its order.
QList<QLayoutItem*> itemsInPlace(const QLayout* layout)
{
    QList<std::pair<std::pair<int, int>, QLayoutItem*>> items;
    const auto* grid = qobject_cast<const QGridLayout*>(layout);
    for (int index = 0; index < layout->count(); ++index) {
        int row = 0;
        int column = index;
        if (grid != nullptr) {
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        }
        items.append({{row, column}, layout->itemAt(index)});
    }
    // Pairs compare by row, then column: (0, 1) comes before (1, 0). A box layout's items all have
    // row 0 and their index as column, so they keep their order.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QLayoutItem*> ordered;
    for (const auto& [place, item] : items) {
        ordered.append(item);
    }
    return ordered;
}

void collectStops(const QLayout* layout, QList<QWidget*>& stops)
{
    for (QLayoutItem* item : itemsInPlace(layout)) {
        if (QWidget* widget = item->widget()) {
            collectStops(widget, stops);
        } else if (const QLayout* inner = item->layout()) {
            collectStops(inner, stops);
        }
    }
}

}  // namespace

void orderFocusByLayout(QWidget* root)
{
    QList<QWidget*> stops;
    collectStops(root, stops);
    // Runs front to back, as each call places the second widget right after the first. With fewer
    // than two stops nothing changes.
    for (qsizetype index = 1; index < stops.size(); ++index) {
        QWidget::setTabOrder(stops.at(index - 1), stops.at(index));
    }
}

}  // namespace quillorna
