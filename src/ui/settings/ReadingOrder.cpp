/*
 * Builds a page's Tab order from its layouts instead of from the order its widgets were made in.
 * The walk goes down through nested layouts and widgets, gathers the Tab stops into one list, and
 * followReadingOrder then links neighbours in that list. keepFocusInView works apart from this: it
 * listens to focus changes of the whole application and scrolls one area.
 */
#include "ui/settings/ReadingOrder.h"

#include <QApplication>
#include <QGridLayout>
#include <QLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QWidget>

#include <algorithm>

namespace quillorna {
namespace {

// Room left above and below the control, so that its focus ring and a line of what is
// around it show too.
constexpr int focusMargin = 24;

bool isTabStop(const QWidget* widget)
{
    // A widget with a focus proxy hands its focus on, so it is no stop itself. Hidden and disabled
    // widgets still count.
    return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->focusProxy() == nullptr && !widget->isWindow();
}

void collectWidget(QWidget* widget, QList<QWidget*>& stops);

// A grid's items in the order of its rows, then its columns; any other layout's in its own.
QList<QLayoutItem*> itemsInOrder(QLayout* layout)
{
    QList<QLayoutItem*> items;
    for (int index = 0; index < layout->count(); ++index) {
        items.append(layout->itemAt(index));
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // A grid counts its items in the order they were added. Items added at (1,0), (0,1) and
        // (0,0) come out as (0,0), (0,1), (1,0); spans play no part.
        const auto place = [grid](QLayoutItem* item) {
            int row = 0;
            int column = 0;
            int rowSpan = 0;
            int columnSpan = 0;
            grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
            return std::pair {row, column};
        };
        std::stable_sort(
            items.begin(), items.end(), [&](QLayoutItem* a, QLayoutItem* b) { return place(a) < place(b); });
    }
    if (auto* stack = qobject_cast<QStackedLayout*>(layout)) {
        // Only the current page of a stack is walked, so this call leaves the stops of the other
        // pages unlinked.
        items.clear();
        if (stack->currentWidget() != nullptr) {
            items.append(stack->itemAt(stack->currentIndex()));
        }
    }
    return items;
}

void collectLayout(QLayout* layout, QList<QWidget*>& stops)
{
    for (QLayoutItem* item : itemsInOrder(layout)) {
        if (QWidget* widget = item->widget()) {
            collectWidget(widget, stops);
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, stops);
        }
    }
}

void collectWidget(QWidget* widget, QList<QWidget*>& stops)
{
    if (widget->isWindow()) {
        return;
    }
    if (isTabStop(widget)) {
        stops.append(widget);
    }
    // Children that stand in no layout are not reached.
    if (widget->layout() != nullptr) {
        collectLayout(widget->layout(), stops);
    }
}

}  // namespace

void followReadingOrder(QWidget* page)
{
    QList<QWidget*> stops;
    if (page->layout() != nullptr) {
        collectLayout(page->layout(), stops);
    }
    // Stops A, B, C are linked as A to B, then B to C; with fewer than two nothing happens.
    for (qsizetype index = 1; index < stops.size(); ++index) {
        QWidget::setTabOrder(stops.at(index - 1), stops.at(index));
    }
}

void keepFocusInView(QScrollArea* area)
{
    // With the area as context, the connection ends when the area is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* now) {
        if (now == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(now)
            || QGuiApplication::mouseButtons() != Qt::NoButton) {
            return;
        }
        area->ensureWidgetVisible(now, focusMargin, focusMargin);
    });
}

}  // namespace quillorna
