#include "platform/linux/OverlayPanelWidget.h"

#include "platform/x11/X11Compositor.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowHints.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSemaphore>
#include <QThreadPool>
#include <QToolTip>

#include <memory>

namespace platform {
namespace {

const QString stopTooltip = QStringLiteral("Stop dictation");

// Off X11 there is nothing to ask, and the desktop composes.
bool compositorRuns()
{
    auto* x11 = x11::X11Connection::instance();
    return x11 == nullptr || x11::compositingManagerRuns(*x11);
}

}  // namespace

OverlayPanelWidget::OverlayPanelWidget(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(panelWidth, panelHeight);
    setWindowTitle(QStringLiteral("Quillorna dictation"));
    // Frames for the waveform and the spinner: only while one of them is on screen, and only
    // the icon is drawn anew (the whole translucent card costs as much as the recognizer).
    m_frameTimer.setInterval(frameInterval);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] { update(iconRepaintRect()); });
}

OverlayPanelWidget::~OverlayPanelWidget() = default;

void OverlayPanelWidget::setContent(const OverlayContent& content)
{
    if (content == m_content) {
        return;
    }
    const bool iconChanged = content.icon != m_content.icon;
    m_content = content;
    m_layout.reset();
    m_card = QImage();
    fitToCard();
    describeForAccessibility();
    if (isVisible()) {
        shapeToCard();
    }
    if (iconChanged) {
        updateAnimation();
    }
    update();
}

void OverlayPanelWidget::fitToCard()
{
    if (layout().panel != size()) {
        setFixedSize(layout().panel);
    }
}

void OverlayPanelWidget::describeForAccessibility()
{
    // Read out as the state it names ("Listening", "Delivered", "Error: ..."), without the
    // dots that show it goes on.
    QString name = m_content.headerText;
    while (name.endsWith(u'.') || name.endsWith(u'…')) {
        name.chop(1);
    }
    if (name.isEmpty()) {
        name = windowTitle();
    }
    QStringList details;
    if (m_content.profileName) {
        details << (m_content.languageInfo ? *m_content.profileName + QStringLiteral(" · ") + *m_content.languageInfo
                                           : *m_content.profileName);
    }
    if (!m_content.transcript.isEmpty()) {
        details << m_content.transcript;
    }
    // Each setter tells the accessibility clients that listen what changed.
    setAccessibleName(name);
    setAccessibleDescription(details.join(QLatin1Char('\n')));
}

void OverlayPanelWidget::updateAnimation()
{
    const bool animated = isVisible()
        && (m_content.icon == OverlayContent::Icon::waveform || m_content.icon == OverlayContent::Icon::spinner);
    if (!animated) {
        m_frameTimer.stop();
        return;
    }
    if (m_frameTimer.isActive()) {
        return;
    }
    m_waveform.restart();
    m_animationClock.start();
    m_frameTimer.start();
}

QRect OverlayPanelWidget::iconRepaintRect() const
{
    // Antialiased edges reach a pixel beyond the frame.
    return layout().icon.toAlignedRect().adjusted(-1, -1, 1, 1);
}

bool OverlayPanelWidget::isAnimating() const
{
    return m_frameTimer.isActive();
}

void OverlayPanelWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_compositorRuns = compositorRuns();
    m_shapedCard = QRectF();
    shapeToCard();
    updateAnimation();
}

void OverlayPanelWidget::shapeToCard()
{
    if (m_compositorRuns) {
        if (!mask().isEmpty()) {
            clearMask();
        }
        return;
    }
    const QRectF card = layout().card;
    if (card == m_shapedCard) {
        return;
    }
    m_shapedCard = card;
    QPainterPath outline;
    outline.addRoundedRect(card, OverlayCardLayout::cornerRadius, OverlayCardLayout::cornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void OverlayPanelWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void OverlayPanelWidget::placeOnMainScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        move(0, 0);
        return;
    }
    const QRect visible = screen->availableGeometry();
    move(visible.left() + visible.width() / 2 - panelWidth / 2, visible.top() + 20);
}

const OverlayCardLayout& OverlayPanelWidget::layout() const
{
    if (!m_layout) {
        m_layout = OverlayCardLayout::compute(m_content, font(), QSize(panelWidth, panelHeight));
    }
    return *m_layout;
}

QRectF OverlayPanelWidget::cardRect() const
{
    return layout().card;
}

QStringList OverlayPanelWidget::transcriptLines() const
{
    return layout().transcriptLines;
}

QRectF OverlayPanelWidget::stopButtonRect() const
{
    return layout().stop;
}

void OverlayPanelWidget::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    if (m_card.isNull() || m_card.devicePixelRatio() != ratio) {
        drawCardShape();
        m_card = m_cardShape.copy();
        m_card.setDevicePixelRatio(ratio);
        QPainter cardPainter(&m_card);
        paintCardTexts(cardPainter, layout());
    }
    QPainter painter(this);
    for (const QRect& rect : event->region()) {
        painter.drawImage(rect, m_card, QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
    }
    if (event->region().intersects(iconRepaintRect())) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintCardIcon(painter, m_content, layout().icon, m_waveform, double(m_animationClock.elapsed()));
    }
}

void OverlayPanelWidget::drawCardShape()
{
    const qreal ratio = devicePixelRatioF();
    const CardShape shape {layout().card, m_content.shadowColor.rgba(), m_content.background.rgba(),
        m_content.borderColor.rgba(), m_content.foreground.rgba(), layout().stop, ratio};
    if (!m_cardShape.isNull() && shape == m_cardShapeDrawn) {
        return;
    }
    m_cardShape = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_cardShape.setDevicePixelRatio(ratio);
    m_cardShape.fill(Qt::transparent);
    // Qt spreads each large antialiased fill over the threads of its global pool, waking
    // all of them a dozen times for this one image, unless the painting thread is one of
    // them already: drawn on one of them, it costs one wake-up. Never queued behind other
    // work: with no thread free it is drawn right here.
    QSemaphore drawn;
    const auto draw = [this, &drawn] {
        QPainter shapePainter(&m_cardShape);
        paintCardShape(shapePainter, m_content, layout());
        shapePainter.end();
        drawn.release();
    };
    if (!QThreadPool::globalInstance()->tryStart(draw)) {
        draw();
    }
    drawn.acquire();
    m_cardShapeDrawn = shape;
    ++m_cardDrawings;
}

void OverlayPanelWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !stopButtonRect().contains(event->position())) {
        // The card can be dragged by its background. The grip is kept in the card's own
        // coordinates: where the window manager put the card is not always known to us (it
        // need not say so when it places a new window), but where the pointer is on the card is.
        m_dragging = true;
        m_grip = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void OverlayPanelWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_grip);
    }
    QWidget::mouseMoveEvent(event);
}

void OverlayPanelWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasDragging = std::exchange(m_dragging, false);
    if (!wasDragging && event->button() == Qt::LeftButton && stopButtonRect().contains(event->position()) && onStop) {
        onStop();
    }
    QWidget::mouseReleaseEvent(event);
}

bool OverlayPanelWidget::event(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_layout.reset();
        m_card = QImage();
        fitToCard();
    }
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (stopButtonRect().contains(help->pos())) {
            QToolTip::showText(help->globalPos(), stopTooltip, this);
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

WidgetOverlayPanel::WidgetOverlayPanel()
    : m_widget(new OverlayPanelWidget)
{
}

WidgetOverlayPanel::~WidgetOverlayPanel()
{
    delete m_widget;
}

void WidgetOverlayPanel::setContent(const OverlayContent& content)
{
    m_widget->setContent(content);
}

void WidgetOverlayPanel::present()
{
    m_widget->placeOnMainScreen();
    if (auto* connection = x11::X11Connection::instance()) {
        x11::showOnAllDesktops(*connection, static_cast<quint32>(m_widget->winId()));
    }
    m_widget->show();
}

void WidgetOverlayPanel::dismiss()
{
    m_widget->hide();
}

void WidgetOverlayPanel::setOnStop(std::function<void()> onStop)
{
    m_widget->onStop = std::move(onStop);
}

std::unique_ptr<OverlayPanel> OverlayPanel::create()
{
    return std::make_unique<WidgetOverlayPanel>();
}

}  // namespace platform
