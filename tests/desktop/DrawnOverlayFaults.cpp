/*
 * Judges the dictation card from the panel's content, card rectangle and text runs, and returns
 * one sentence per fault or an empty list. Each run is checked for width, place and contrast; the
 * joined runs are then compared with the content, which reveals text that was shortened or left
 * out. For the contrast, the card shape is painted over black and over white and one pixel is read
 * back.
 */
#include "DrawnOverlayFaults.h"

#include "FaultText.h"

#include "platform/linux/OverlayCardLayout.h"
#include "platform/linux/OverlayCardPainting.h"
#include "platform/linux/OverlayPanelWidget.h"
#include "support/Contrast.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace testing_support {
namespace {

// The WCAG AA ratio for normal text, applied here to runs of every font size.
constexpr double minimumContrast = 4.5;

QString quoted(const QString& text)
{
    return QLatin1Char('"') + shortText(text) + QLatin1Char('"');
}

// Runs made only of signs, such as a dot or a dash, are exempt from the contrast check; an empty
// text gives false.
bool hasLetterOrDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// The colour of the card as drawn over `behind`, where no text or control covers it: a
// compositor shows whatever window lies under the panel through a translucent card.
QColor drawnCardColour(const platform::OverlayPanelWidget& widget, const QColor& behind)
{
    // Computed from the widget's own content, font and size, so that the sampled point lies where
    // the widget has its card.
    const platform::OverlayCardLayout layout
        = platform::OverlayCardLayout::compute(widget.content(), widget.font(), widget.size());
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(behind);
    QPainter painter(&image);
    platform::paintCardShape(painter, widget.content(), layout);
    painter.end();
    // Beside the icon, clear of the border and of the rounded corners.
    return image.pixelColor(QPointF(layout.card.left() + 4, layout.card.center().y()).toPoint());
}

}  // namespace

QStringList drawnOverlayFaults(const platform::OverlayPanelWidget& widget)
{
    QStringList faults;
    const platform::OverlayContent& content = widget.content();
    const QRectF card = widget.cardRect();
    if (!QRectF(widget.rect()).contains(card)) {
        faults << QStringLiteral("the card reaches out of its %1 x %2 panel").arg(widget.width()).arg(widget.height());
    }

    QStringList drawn;
    // The card as it shows over a black and over a white window.
    const std::pair<QString, QColor> cardColours[] = {
        {QStringLiteral("black"), drawnCardColour(widget, Qt::black)},
        {QStringLiteral("white"), drawnCardColour(widget, Qt::white)},
    };
    for (const platform::OverlayTextRun& run : widget.drawnTexts()) {
        drawn << run.text;
        const double needed = QFontMetricsF(run.font).horizontalAdvance(run.text);
        // Half a pixel is allowed for rounding: in a place 120 px wide, 120.4 passes and 120.6 is
        // a fault.
        if (needed > run.rect.width() + 0.5) {
            faults << QStringLiteral("%1 needs %2 px of width, has %3")
                          .arg(quoted(run.text))
                          .arg(needed, 0, 'f', 1)
                          .arg(run.rect.width(), 0, 'f', 1);
        }
        if (!card.contains(run.rect)) {
            faults << quoted(run.text) + QStringLiteral(" reaches out of the card");
        }
        for (const auto& [name, cardColour] : cardColours) {
            // The text colour is first laid over the card, so that translucent text is judged by
            // the colour that shows.
            const double contrast = contrastRatio(over(run.color, cardColour), cardColour);
            if (hasLetterOrDigit(run.text) && contrast < minimumContrast) {
                faults << QStringLiteral("%1 reads at %2:1 on the card over %3")
                              .arg(quoted(run.text))
                              .arg(contrast, 0, 'f', 1)
                              .arg(name);
            }
        }
    }

    // Joining with spaces lets a wrapped text match: "send the" and "report" contain "send the
    // report", while "send the…" does not.
    const QString shown = drawn.join(QLatin1Char(' ')).simplified();
    QStringList whole {content.headerText, content.transcript};
    if (content.profileName) {
        whole << *content.profileName;
        // The language is expected on the card only together with a profile name.
        if (content.languageInfo) {
            whole << *content.languageInfo;
        }
    }
    for (const QString& text : whole) {
        if (!text.isEmpty() && !shown.contains(text.simplified())) {
            faults << quoted(text) + QStringLiteral(" is not drawn whole");
        }
    }
    return faults;
}

}  // namespace testing_support
