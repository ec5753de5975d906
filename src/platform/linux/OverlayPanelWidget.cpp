#include "platform/linux/OverlayPanelWidget.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowHints.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QScreen>
#include <QSemaphore>
#include <QTextLayout>
#include <QThreadPool>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace platform {
namespace {

constexpr double cardMinWidth = 260;
constexpr double cardMaxWidth = 480;
constexpr double horizontalPadding = 16;
constexpr double iconSize = 32;
constexpr double stopSize = 26;
constexpr double rowSpacing = 10;
constexpr double cornerRadius = 18;
const QString stopTooltip = QStringLiteral("Stop dictation");

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font(base);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The text in at most `maxLines` lines of `width`; what does not fit is cut from the
// front, so the newest words stay visible.
QStringList headTruncatedLines(const QString& text, const QFont& font, double width, int maxLines)
{
    const auto wrap = [&](const QString& candidate) {
        QTextLayout layout(candidate, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.append(candidate.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    };
    QStringList lines = wrap(text);
    for (qsizetype cut = 1; lines.size() > maxLines && cut < text.size(); ++cut) {
        lines = wrap(QStringLiteral("…") + text.mid(cut));
    }
    return lines;
}

// A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs. Off X11
// there is nothing to ask, and the desktop composes.
bool compositorRuns()
{
    auto* x11 = x11::X11Connection::instance();
    if (x11 == nullptr) {
        return true;
    }
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    const qsizetype colon = display.lastIndexOf(':');
    const QByteArray screen = dot > colon ? display.mid(dot + 1) : QByteArray("0");
    const x11::Atom selection = x11->atom(QByteArray("_NET_WM_CM_S" + screen).constData());
    xcb_connection_t* connection = x11->connection();
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr), &std::free);
    return reply && reply->owner != XCB_NONE;
}

}  // namespace

struct OverlayPanelWidget::Layout {
    QRectF card;
    QRectF icon;
    QRectF header;
    QString headerText;
    QRectF profileRow;
    QRectF stop;
    QRectF transcript;
    QStringList transcriptLines;
    QFont headerFont;
    QFont smallFont;
    QFont smallMediumFont;
    QFont transcriptFont;
};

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
    if (isVisible()) {
        shapeToCard();
    }
    if (iconChanged) {
        updateAnimation();
    }
    update();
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
    auto* random = QRandomGenerator::global();
    for (std::size_t bar = 0; bar < m_barPeaks.size(); ++bar) {
        m_barPeaks[bar] = 10 + random->generateDouble() * 16;
        m_barPeriods[bar] = 300 + random->generateDouble() * 300;
    }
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
    outline.addRoundedRect(card, cornerRadius, cornerRadius);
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

const OverlayPanelWidget::Layout& OverlayPanelWidget::layout() const
{
    if (!m_layout) {
        m_layout = std::make_unique<Layout>(computeLayout());
    }
    return *m_layout;
}

OverlayPanelWidget::Layout OverlayPanelWidget::computeLayout() const
{
    Layout layout;
    layout.headerFont = sizedFont(font(), 12, QFont::DemiBold);
    layout.smallFont = sizedFont(font(), 10, QFont::Normal);
    layout.smallMediumFont = sizedFont(font(), 10, QFont::Medium);
    layout.transcriptFont = sizedFont(font(), 11, QFont::Normal);
    const QFontMetricsF headerMetrics(layout.headerFont);
    const QFontMetricsF smallMetrics(layout.smallMediumFont);
    const QFontMetricsF dotMetrics(layout.smallFont);
    const QFontMetricsF transcriptMetrics(layout.transcriptFont);

    // Everything in the header row except the text column.
    const double rowChrome = 2 * horizontalPadding + iconSize + stopSize + 3 * rowSpacing;
    const double maxTextWidth = cardMaxWidth - rowChrome;

    const bool hasProfile = m_content.profileName.has_value();
    double profileWidth = 0;
    if (hasProfile) {
        profileWidth = smallMetrics.horizontalAdvance(*m_content.profileName);
        if (m_content.languageInfo) {
            profileWidth += 4 + dotMetrics.horizontalAdvance(QStringLiteral("·")) + 4
                + smallMetrics.horizontalAdvance(*m_content.languageInfo);
        }
    }
    const double textWidth
        = std::min(maxTextWidth, std::max(headerMetrics.horizontalAdvance(m_content.headerText), profileWidth));
    double cardWidth = textWidth + rowChrome;
    const bool hasTranscript = !m_content.transcript.isEmpty();
    if (hasTranscript) {
        cardWidth
            = std::max(cardWidth, transcriptMetrics.horizontalAdvance(m_content.transcript) + 2 * horizontalPadding);
    }
    cardWidth = std::clamp(cardWidth, cardMinWidth, cardMaxWidth);

    const double textColumnHeight
        = headerMetrics.height() + (hasProfile ? 1 + std::max(smallMetrics.height(), dotMetrics.height()) : 0);
    const double rowHeight = std::max({iconSize, stopSize, textColumnHeight});
    double cardHeight = 12 + rowHeight + (hasTranscript ? 8 : 12);
    if (hasTranscript) {
        // Words coming in keep their newest two lines; an error is shown whole, on as
        // many lines as the panel holds.
        const double roomBelowRow = panelHeight - (12 + rowHeight + 8) - 12;
        const int maxLines = m_content.icon == OverlayContent::Icon::warning
            ? std::max(2, int(roomBelowRow / transcriptMetrics.lineSpacing()))
            : 2;
        layout.transcriptLines = headTruncatedLines(
            m_content.transcript, layout.transcriptFont, cardWidth - 2 * horizontalPadding, maxLines);
        const double transcriptHeight = transcriptMetrics.lineSpacing() * layout.transcriptLines.size();
        cardHeight += transcriptHeight + 12;
    }

    layout.card = QRectF((panelWidth - cardWidth) / 2, std::max(0.0, (panelHeight - cardHeight) / 2), cardWidth,
        std::min<double>(cardHeight, panelHeight));
    const double rowTop = layout.card.top() + 12;
    const double rowCentre = rowTop + rowHeight / 2;
    layout.icon = QRectF(layout.card.left() + horizontalPadding, rowCentre - iconSize / 2, iconSize, iconSize);
    const double textLeft = layout.icon.right() + rowSpacing;
    const double availableText = layout.card.right() - horizontalPadding - stopSize - 2 * rowSpacing - textLeft;
    const double textTop = rowCentre - textColumnHeight / 2;
    layout.header = QRectF(textLeft, textTop, availableText, headerMetrics.height());
    layout.headerText = headerMetrics.elidedText(m_content.headerText, Qt::ElideRight, availableText);
    if (hasProfile) {
        layout.profileRow = QRectF(
            textLeft, layout.header.bottom() + 1, availableText, std::max(smallMetrics.height(), dotMetrics.height()));
    }
    layout.stop
        = QRectF(layout.card.right() - horizontalPadding - stopSize, rowCentre - stopSize / 2, stopSize, stopSize);
    if (hasTranscript) {
        layout.transcript = QRectF(layout.card.left() + horizontalPadding, rowTop + rowHeight + 8,
            cardWidth - 2 * horizontalPadding, transcriptMetrics.lineSpacing() * layout.transcriptLines.size());
    }
    return layout;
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
        const CardShape shape {layout().card, m_content.shadowColor.rgba(), m_content.background.rgba(),
            m_content.borderColor.rgba(), m_content.foreground.rgba(), ratio};
        if (m_cardShape.isNull() || shape != m_cardShapeDrawn) {
            m_cardShape = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
            m_cardShape.setDevicePixelRatio(ratio);
            m_cardShape.fill(Qt::transparent);
            // Qt spreads each large antialiased fill over the threads of its global pool,
            // waking all of them a dozen times for this one image, unless the painting
            // thread is one of them already: drawn on one of them, it costs one wake-up.
            // Never queued behind other work: with no thread free it is drawn right here.
            QSemaphore drawn;
            const auto draw = [this, &drawn] {
                QPainter shapePainter(&m_cardShape);
                paintCardShape(shapePainter);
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
        m_card = m_cardShape.copy();
        m_card.setDevicePixelRatio(ratio);
        QPainter cardPainter(&m_card);
        paintCardContent(cardPainter);
    }
    QPainter painter(this);
    for (const QRect& rect : event->region()) {
        painter.drawImage(rect, m_card, QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
    }
    if (event->region().intersects(iconRepaintRect())) {
        painter.setRenderHint(QPainter::Antialiasing);
        paintIcon(painter, layout().icon);
    }
}

void OverlayPanelWidget::paintCardShape(QPainter& painter) const
{
    const Layout& geometry = layout();
    painter.setRenderHint(QPainter::Antialiasing);

    // A soft shadow: layers that grow and fade below the card.
    const QRectF shadowBase = geometry.card.translated(0, 6);
    constexpr int shadowLayers = 8;
    for (int layer = shadowLayers; layer >= 1; --layer) {
        const double spread = layer * 2.0;
        QPainterPath path;
        path.addRoundedRect(
            shadowBase.adjusted(-spread, -spread, spread, spread), cornerRadius + spread, cornerRadius + spread);
        painter.fillPath(
            path, withOpacity(m_content.shadowColor, 1.0 / shadowLayers * (1.0 - double(layer) / (shadowLayers + 1))));
    }

    QPainterPath card;
    card.addRoundedRect(geometry.card, cornerRadius, cornerRadius);
    painter.fillPath(card, m_content.background);
    QPainterPath border;
    border.addRoundedRect(geometry.card.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius, cornerRadius);
    painter.strokePath(border, QPen(m_content.borderColor, 0.5));

    // The stop button: a filled square in a faint circle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_content.foreground, 0.12));
    painter.drawEllipse(geometry.stop);
    const QPointF stopCentre = geometry.stop.center();
    QPainterPath square;
    square.addRoundedRect(QRectF(stopCentre.x() - 4, stopCentre.y() - 4, 8, 8), 1.5, 1.5);
    painter.fillPath(square, withOpacity(m_content.foreground, 0.8));
}

void OverlayPanelWidget::paintCardContent(QPainter& painter) const
{
    const Layout& geometry = layout();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setFont(geometry.headerFont);
    painter.setPen(m_content.headerColor);
    painter.drawText(geometry.header, Qt::AlignLeft | Qt::AlignVCenter, geometry.headerText);

    if (m_content.profileName) {
        QRectF remaining = geometry.profileRow;
        const auto drawPart = [&](const QString& text, const QFont& font, const QColor& color) {
            painter.setFont(font);
            painter.setPen(color);
            const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, remaining.width());
            painter.drawText(remaining, Qt::AlignLeft | Qt::AlignVCenter, shown);
            remaining.setLeft(remaining.left() + QFontMetricsF(font).horizontalAdvance(shown) + 4);
        };
        drawPart(*m_content.profileName, geometry.smallMediumFont, withOpacity(m_content.foreground, 0.5));
        if (m_content.languageInfo) {
            drawPart(QStringLiteral("·"), geometry.smallFont, withOpacity(m_content.foreground, 0.3));
            drawPart(*m_content.languageInfo, geometry.smallMediumFont, withOpacity(m_content.accent, 0.56));
        }
    }

    if (!geometry.transcriptLines.isEmpty()) {
        painter.setFont(geometry.transcriptFont);
        painter.setPen(withOpacity(m_content.foreground, 0.6));
        const double lineHeight = QFontMetricsF(geometry.transcriptFont).lineSpacing();
        for (qsizetype index = 0; index < geometry.transcriptLines.size(); ++index) {
            painter.drawText(QRectF(geometry.transcript.left(), geometry.transcript.top() + index * lineHeight,
                                 geometry.transcript.width(), lineHeight),
                Qt::AlignLeft | Qt::AlignVCenter, geometry.transcriptLines.at(index));
        }
    }
}

void OverlayPanelWidget::paintIcon(QPainter& painter, const QRectF& frame) const
{
    const QPointF centre = frame.center();
    switch (m_content.icon) {
    case OverlayContent::Icon::none:
        return;
    case OverlayContent::Icon::waveform:
        paintWaveform(painter, frame);
        return;
    case OverlayContent::Icon::spinner: {
        // The indeterminate spinner at 0.6 of its size.
        const double radius = frame.width() * 0.6 / 2 - 1.5;
        const double turn = std::fmod(double(m_animationClock.elapsed()) / 1000.0, 1.0) * 360.0;
        painter.setPen(QPen(withOpacity(m_content.iconColor, 0.25), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const QRectF ring(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        painter.drawEllipse(ring);
        painter.setPen(QPen(m_content.iconColor, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, int(-turn * 16), 90 * 16);
        return;
    }
    case OverlayContent::Icon::sparkles:
    case OverlayContent::Icon::checkmark:
    case OverlayContent::Icon::warning:
        break;
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(m_content.iconBackground);
    painter.drawEllipse(frame);
    QPen pen(m_content.iconColor, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (m_content.icon == OverlayContent::Icon::sparkles) {
        // A four-pointed star with a small one beside it.
        const auto star = [&](QPointF at, double size) {
            QPainterPath path;
            path.moveTo(at.x(), at.y() - size);
            path.quadTo(at, QPointF(at.x() + size, at.y()));
            path.quadTo(at, QPointF(at.x(), at.y() + size));
            path.quadTo(at, QPointF(at.x() - size, at.y()));
            path.quadTo(at, QPointF(at.x(), at.y() - size));
            painter.fillPath(path, m_content.iconColor);
        };
        star(centre + QPointF(-1.5, 1), 7);
        star(centre + QPointF(5, -5), 3.5);
    } else if (m_content.icon == OverlayContent::Icon::checkmark) {
        painter.setPen(pen);
        painter.drawPolyline(
            QPolygonF({centre + QPointF(-5.5, 0.5), centre + QPointF(-1.5, 4.5), centre + QPointF(5.5, -4.5)}));
    } else {
        pen.setWidthF(1.8);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolygon(QPolygonF({centre + QPointF(0, -7), centre + QPointF(7, 6), centre + QPointF(-7, 6)}));
        painter.drawLine(centre + QPointF(0, -2.5), centre + QPointF(0, 1.5));
        painter.drawPoint(centre + QPointF(0, 4));
    }
}

void OverlayPanelWidget::paintWaveform(QPainter& painter, const QRectF& frame) const
{
    constexpr double barWidth = 3;
    constexpr double barSpacing = 2;
    constexpr double restingHeight = 4;
    const double totalWidth = m_barPeaks.size() * barWidth + (m_barPeaks.size() - 1) * barSpacing;
    const double elapsed = double(m_animationClock.elapsed());
    const QEasingCurve easing(QEasingCurve::InOutQuad);
    double left = frame.center().x() - totalWidth / 2;
    for (std::size_t bar = 0; bar < m_barPeaks.size(); ++bar, left += barWidth + barSpacing) {
        // Up and down between the resting height and the peak, starting a little later for
        // each bar to the right.
        const double local = std::max(0.0, elapsed - bar * 70.0);
        const double swing = m_barPeriods[bar] > 0 ? std::fmod(local / m_barPeriods[bar], 2.0) : 0.0;
        const double progress = easing.valueForProgress(swing <= 1.0 ? swing : 2.0 - swing);
        const double height = restingHeight + (m_barPeaks[bar] - restingHeight) * progress;
        const QRectF rect(left, frame.center().y() - height / 2, barWidth, height);
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, withOpacity(m_content.accent, 0.7 * 0.8));
        gradient.setColorAt(1, withOpacity(m_content.accent, 0.8));
        QPainterPath path;
        path.addRoundedRect(rect, 1.5, 1.5);
        painter.fillPath(path, gradient);
    }
}

void OverlayPanelWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !stopButtonRect().contains(event->position())) {
        // The card can be dragged by its background.
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
    QWidget::mousePressEvent(event);
}

void OverlayPanelWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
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
