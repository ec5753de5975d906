#include "app/TraySymbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace quillorna {
namespace {

// Tray panels are light or dark depending on the desktop: a light shape with a dark rim
// reads on both, as a monochrome symbol should. The program's icon is drawn the same way.
const QColor symbolFill(0xf4, 0xf4, 0xf6);
const QColor symbolRim(0x1c, 0x1c, 0x1e, 200);

using Drawing = std::function<void(QPainter&, const QRectF&)>;

// Paints a vector drawing at the size asked for, so the tray gets a sharp icon at 16, 22,
// 24 or 48 pixels alike.
class DrawnIconEngine : public QIconEngine
{
public:
    explicit DrawnIconEngine(Drawing drawing)
        : m_drawing(std::move(drawing))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        m_drawing(*painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // Trays that take the icon as a list of images (StatusNotifier hosts) ask for these.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(m_drawing); }

private:
    Drawing m_drawing;
};

void fillWithRim(QPainter& painter, const QPainterPath& path, qreal side)
{
    painter.setPen(QPen(symbolRim, qMax(1.0, side / 20.0)));
    painter.setBrush(symbolFill);
    painter.drawPath(path);
}

// The program's own icon, the file installed for application menus and task bars.
QIcon programIcon()
{
    return QIcon(QStringLiteral(":/icons/quillorna.svg"));
}

void drawWaveform(const QIcon& programIcon, QPainter& painter, const QRectF& rect)
{
    programIcon.paint(&painter, rect.toAlignedRect());
}

// The waveform moved to the upper left, with a microphone in the lower right corner.
void drawWaveformWithMicrophone(const QIcon& programIcon, QPainter& painter, const QRectF& rect)
{
    const qreal side = qMin(rect.width(), rect.height());
    const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The program's icon at 70 %, its bars reaching from the left edge to the middle.
    programIcon.paint(&painter,
        QRectF(square.left() - side * 0.03, square.top() + side * 0.01, side * 0.7, side * 0.7).toAlignedRect());

    const QRectF badge(square.left() + side * 0.5, square.top() + side * 0.42, side * 0.5, side * 0.58);
    QPainterPath microphone;
    const QRectF capsule(
        badge.center().x() - badge.width() * 0.18, badge.top(), badge.width() * 0.36, badge.height() * 0.58);
    microphone.addRoundedRect(capsule, capsule.width() / 2, capsule.width() / 2);
    // The stand: a cup under the capsule, a stem and a foot.
    const qreal stroke = qMax(1.5, side / 11.0);
    QPainterPath stand;
    const QRectF cup(badge.left() + badge.width() * 0.12, badge.top() + badge.height() * 0.2, badge.width() * 0.76,
        badge.height() * 0.56);
    stand.arcMoveTo(cup, 180);
    stand.arcTo(cup, 180, 180);
    stand.moveTo(badge.center().x(), cup.bottom());
    stand.lineTo(badge.center().x(), badge.bottom() - stroke / 2);
    stand.moveTo(badge.center().x() - badge.width() * 0.22, badge.bottom() - stroke / 2);
    stand.lineTo(badge.center().x() + badge.width() * 0.22, badge.bottom() - stroke / 2);
    QPainterPathStroker stroker;
    stroker.setWidth(stroke);
    stroker.setCapStyle(Qt::RoundCap);
    fillWithRim(painter, microphone.united(stroker.createStroke(stand)), side);
}

}  // namespace

QIcon traySymbolIcon(const QString& symbol)
{
    const QIcon icon = programIcon();
    // Without Qt's SVG support the program's icon cannot be drawn: the caller shows a letter.
    if (icon.isNull()) {
        return QIcon();
    }
    if (symbol == QLatin1String("waveform")) {
        return QIcon(
            new DrawnIconEngine([icon](QPainter& painter, const QRectF& rect) { drawWaveform(icon, painter, rect); }));
    }
    if (symbol == QLatin1String("waveform.badge.mic")) {
        return QIcon(new DrawnIconEngine(
            [icon](QPainter& painter, const QRectF& rect) { drawWaveformWithMicrophone(icon, painter, rect); }));
    }
    return QIcon();
}

QIcon trayLetterIcon(QChar letter)
{
    return QIcon(new DrawnIconEngine([letter](QPainter& painter, const QRectF& rect) {
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(qMax(8, int(qMin(rect.width(), rect.height()) * 0.8)));
        QPainterPath path;
        const QFontMetricsF metrics(font);
        const QString text(letter);
        const QPointF origin(rect.center().x() - metrics.horizontalAdvance(text) / 2,
            rect.center().y() + (metrics.ascent() - metrics.descent()) / 2);
        path.addText(origin, font, text);
        fillWithRim(painter, path, qMin(rect.width(), rect.height()));
    }));
}

}  // namespace quillorna
