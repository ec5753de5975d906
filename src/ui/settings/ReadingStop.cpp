/*
 * Makes a plain widget reachable by Tab and lays a transparent child over it that paints the focus
 * ring. The overlay watches the block's events to keep its size and repaint, and asks the block
 * for its focus state on each paint.
 */
#include "ui/settings/ReadingStop.h"

#include "ui/settings/FocusRing.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace quillorna {
namespace {

constexpr qreal ringRadius = 6;

// Lies over the whole block, above its texts, and draws the ring while the block has the
// focus; it takes no input.
class RingOverlay : public QWidget
{
public:
    explicit RingOverlay(QWidget& block)
        : QWidget(&block)
        , m_block(block)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(block.rect());
        block.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_block) {
            switch (event->type()) {
            case QEvent::Resize:
                setGeometry(m_block.rect());
                break;
            case QEvent::FocusIn:
            case QEvent::FocusOut:
            case QEvent::Show:
                // Siblings added to the block after the overlay would otherwise cover the ring.
                raise();
                update();
                break;
            default:
                break;
            }
        }
        // The block still gets every event itself.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        if (m_block.hasFocus()) {
            QPainter painter(this);
            drawFocusRing(painter, *this, ringRadius);
        }
    }

private:
    QWidget& m_block;
};

}  // namespace

void makeReadingStop(QWidget& block)
{
    block.setFocusPolicy(Qt::TabFocus);
    // The block is the overlay's parent and deletes it, so the reference held there stays valid.
    new RingOverlay(block);
}

}  // namespace quillorna
