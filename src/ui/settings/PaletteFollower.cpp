#include "ui/settings/PaletteFollower.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <array>

namespace quillorna {
namespace {

// The colours that tell the application's schemes apart. A palette or style sheet that a
// restyle sets on its widget changes the widget's palette, not the application's: it does not
// count as a switch.
std::array<QRgb, 4> currentScheme()
{
    const QPalette palette = QGuiApplication::palette();
    return {palette.color(QPalette::Window).rgba(), palette.color(QPalette::Base).rgba(),
        palette.color(QPalette::Button).rgba(), palette.color(QPalette::WindowText).rgba()};
}

// Watches every palette change in the program for a switch of the application's scheme.
// A widget coloured by a style sheet keeps its palette and hears of no change; the windows
// do, so one watcher for all polishes the styled widgets again and tells every follower.
class SchemeWatcher : public QObject
{
    Q_OBJECT

public:
    static SchemeWatcher& shared()
    {
        static QPointer<SchemeWatcher> watcher;
        if (!watcher) {
            watcher = new SchemeWatcher(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watcher);
        }
        return *watcher;
    }

signals:
    // On the turn after the switch, once every widget has taken the new colours.
    void schemeChanged();

protected:
    // The application hears of its new palette first; the windows hear of it on later turns,
    // and only then do their widgets take the new colours. So the first window that hears of
    // it sets the restyle going, behind what the other windows have been sent.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange) && watched->isWidgetType()
            && !m_pending && currentScheme() != m_scheme) {
            m_pending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_pending = false;
                    m_scheme = currentScheme();
                    repolishStyledWidgets();
                    emit schemeChanged();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    using QObject::QObject;

    // A widget drawn through a style sheet keeps the palette it was polished with, the old
    // scheme's text colour among it: polished again, it takes the new one.
    static void repolishStyledWidgets()
    {
        for (QWidget* widget : QApplication::allWidgets()) {
            QStyle* style = widget->style();
            if (style->inherits("QStyleSheetStyle")) {
                style->unpolish(widget);
                style->polish(widget);
            }
        }
    }

    std::array<QRgb, 4> m_scheme = currentScheme();
    bool m_pending = false;
};

}  // namespace

void followPalette(QWidget* widget, std::function<void()> restyle)
{
    QObject::connect(&SchemeWatcher::shared(), &SchemeWatcher::schemeChanged, widget, std::move(restyle));
}

}  // namespace quillorna

#include "PaletteFollower.moc"
