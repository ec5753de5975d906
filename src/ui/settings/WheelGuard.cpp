#include "ui/settings/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

namespace quillorna {
namespace {

constexpr char guardedProperty[] = "quillorna.wheelGuarded";

// A scroll bar is not among them: it scrolls, which is what the wheel is for.
bool takesWheelForAValue(const QObject* object)
{
    if (qobject_cast<const QScrollBar*>(object)) {
        return false;
    }
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSlider*>(object)
        || qobject_cast<const QAbstractSpinBox*>(object);
}

// One filter on the application sees every widget: it gives the controls of a guarded page
// the focus policy that keeps the wheel from focusing them, and hands the wheel over an
// unfocused one to its page.
class WheelFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool placed = event->type() == QEvent::Polish || event->type() == QEvent::Show;
        if (!placed && event->type() != QEvent::Wheel) {
            return false;
        }
        if (!watched->isWidgetType() || !takesWheelForAValue(watched)) {
            return false;
        }
        auto* control = static_cast<QWidget*>(watched);
        QAbstractScrollArea* page = wheelGuardedPage(control);
        if (page == nullptr) {
            return false;
        }
        // Polished or shown (by then it sits in its page): a wheel must not focus it.
        if (placed) {
            control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (control->hasFocus()) {
            return false;
        }
        QCoreApplication::sendEvent(page->viewport(), event);
        event->accept();
        return true;
    }
};

void installFilterOnce()
{
    static QPointer<WheelFilter> filter;
    if (filter || !QCoreApplication::instance()) {
        return;
    }
    filter = new WheelFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace

void guardWheel(QAbstractScrollArea* page)
{
    page->setProperty(guardedProperty, true);
    // The page itself is no Tab stop: it would take the focus without showing it. The
    // keyboard goes from control to control, and the page scrolls with them.
    page->setFocusPolicy(Qt::NoFocus);
    installFilterOnce();
}

QAbstractScrollArea* wheelGuardedPage(const QWidget* control)
{
    // The nearest scrolling ancestor decides: a control in a list or text box that scrolls
    // by itself is not the page's.
    for (QWidget* ancestor = control->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(ancestor)) {
            return area->property(guardedProperty).toBool() ? area : nullptr;
        }
        if (ancestor->isWindow()) {
            break;
        }
    }
    return nullptr;
}

}  // namespace quillorna
