#include "platform/linux/OverlayCardLayout.h"

#include "platform/ColorOpacity.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

constexpr double cardMinWidth = 260;
constexpr double cardMaxWidth = 480;
constexpr double horizontalPadding = 16;
constexpr double iconSize = 32;
constexpr double stopSize = 26;
constexpr double rowSpacing = 10;

QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight)
{
    QFont font(base);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Bounds for texts from elsewhere (an engine's error): a card that outgrows the screen
// helps nobody.
constexpr int maxHeaderLines = 4;
constexpr int maxErrorLines = 6;
// Room above and below a card too tall for the panel's usual height.
constexpr double grownPanelMargin = 12;

// The text wrapped at word boundaries (anywhere inside a word too long for a line).
QStringList wrappedLines(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// The text in at most `maxLines` lines of `width`; what does not fit is cut from the
// front, so the newest words stay visible.
QStringList headTruncatedLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines = wrappedLines(text, font, width);
    for (qsizetype cut = 1; lines.size() > maxLines && cut < text.size(); ++cut) {
        lines = wrappedLines(QStringLiteral("…") + text.mid(cut), font, width);
    }
    return lines;
}

// The text in at most `maxLines` lines of `width`; the last one ends in "…" when there
// is more.
QStringList tailTruncatedLines(const QString& text, const QFont& font, double width, int maxLines)
{
    QStringList lines = wrappedLines(text, font, width);
    if (lines.size() > maxLines) {
        const QString rest = lines.mid(maxLines - 1).join(QLatin1Char(' '));
        lines = lines.first(maxLines);
        lines.last() = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
    }
    return lines;
}

}  // namespace

OverlayCardLayout OverlayCardLayout::compute(const OverlayContent& content, const QFont& baseFont, QSize panel)
{
    OverlayCardLayout layout;
    const QFont headerFont = sizedFont(baseFont, 12, QFont::DemiBold);
    const QFont smallFont = sizedFont(baseFont, 10, QFont::Normal);
    const QFont smallMediumFont = sizedFont(baseFont, 10, QFont::Medium);
    const QFont transcriptFont = sizedFont(baseFont, 11, QFont::Normal);
    const QFontMetricsF headerMetrics(headerFont);
    const QFontMetricsF smallMetrics(smallMediumFont);
    const QFontMetricsF dotMetrics(smallFont);
    const QFontMetricsF transcriptMetrics(transcriptFont);

    // Everything in the header row except the text column.
    const double rowChrome = 2 * horizontalPadding + iconSize + stopSize + 3 * rowSpacing;
    const double maxTextWidth = cardMaxWidth - rowChrome;

    const bool hasProfile = content.profileName.has_value();
    double profileWidth = 0;
    if (hasProfile) {
        profileWidth = smallMetrics.horizontalAdvance(*content.profileName);
        if (content.languageInfo) {
            profileWidth += 4 + dotMetrics.horizontalAdvance(QStringLiteral("·")) + 4
                + smallMetrics.horizontalAdvance(*content.languageInfo);
        }
    }
    const double textWidth
        = std::min(maxTextWidth, std::max(headerMetrics.horizontalAdvance(content.headerText), profileWidth));
    double cardWidth = textWidth + rowChrome;
    const bool hasTranscript = !content.transcript.isEmpty();
    if (hasTranscript) {
        cardWidth
            = std::max(cardWidth, transcriptMetrics.horizontalAdvance(content.transcript) + 2 * horizontalPadding);
    }
    cardWidth = std::clamp(cardWidth, cardMinWidth, cardMaxWidth);

    // The header is shown whole, on as many lines as it needs (one, even when empty).
    QStringList headerLines = tailTruncatedLines(content.headerText, headerFont, cardWidth - rowChrome, maxHeaderLines);
    if (headerLines.isEmpty()) {
        headerLines.append(QString());
    }
    const double headerHeight = headerMetrics.height() + (headerLines.size() - 1) * headerMetrics.lineSpacing();
    const double textColumnHeight
        = headerHeight + (hasProfile ? 1 + std::max(smallMetrics.height(), dotMetrics.height()) : 0);
    const double rowHeight = std::max({iconSize, stopSize, textColumnHeight});
    double cardHeight = 12 + rowHeight + (hasTranscript ? 8 : 12);
    if (hasTranscript) {
        // Words coming in keep their newest two lines; an error is shown whole.
        const int maxLines = content.icon == OverlayContent::Icon::warning ? maxErrorLines : 2;
        layout.transcriptLines
            = headTruncatedLines(content.transcript, transcriptFont, cardWidth - 2 * horizontalPadding, maxLines);
        const double transcriptHeight = transcriptMetrics.lineSpacing() * layout.transcriptLines.size();
        cardHeight += transcriptHeight + 12;
    }

    // A card taller than the panel's usual height makes the panel grow.
    layout.panel = QSize(panel.width(), std::max(panel.height(), int(std::ceil(cardHeight + 2 * grownPanelMargin))));
    layout.card = QRectF(
        (layout.panel.width() - cardWidth) / 2, (layout.panel.height() - cardHeight) / 2, cardWidth, cardHeight);
    const double rowTop = layout.card.top() + 12;
    const double rowCentre = rowTop + rowHeight / 2;
    layout.icon = QRectF(layout.card.left() + horizontalPadding, rowCentre - iconSize / 2, iconSize, iconSize);
    const double textLeft = layout.icon.right() + rowSpacing;
    const double availableText = layout.card.right() - horizontalPadding - stopSize - 2 * rowSpacing - textLeft;
    const double textTop = rowCentre - textColumnHeight / 2;
    for (qsizetype index = 0; index < headerLines.size(); ++index) {
        layout.texts.append({headerLines.at(index),
            QRectF(textLeft, textTop + index * headerMetrics.lineSpacing(), availableText, headerMetrics.height()),
            headerFont, content.headerColor});
    }
    const QRectF header(textLeft, textTop, availableText, headerHeight);
    if (hasProfile) {
        // The profile's name, then "·" and the output language, each as much as fits.
        QRectF remaining(
            textLeft, header.bottom() + 1, availableText, std::max(smallMetrics.height(), dotMetrics.height()));
        const auto addPart = [&](const QString& text, const QFont& font, const QColor& color) {
            const QFontMetricsF metrics(font);
            const QString shown = metrics.elidedText(text, Qt::ElideRight, remaining.width());
            layout.texts.append({shown, remaining, font, color});
            remaining.setLeft(remaining.left() + metrics.horizontalAdvance(shown) + 4);
        };
        addPart(*content.profileName, smallMediumFont, withOpacity(content.foreground, 0.5));
        if (content.languageInfo) {
            addPart(QStringLiteral("·"), smallFont, withOpacity(content.foreground, 0.3));
            addPart(*content.languageInfo, smallMediumFont, content.languageColor);
        }
    }
    // Without a stop button its place stays empty: an outcome does not move the texts.
    if (content.showsStop) {
        layout.stop
            = QRectF(layout.card.right() - horizontalPadding - stopSize, rowCentre - stopSize / 2, stopSize, stopSize);
    }
    if (hasTranscript) {
        const double lineHeight = transcriptMetrics.lineSpacing();
        const double left = layout.card.left() + horizontalPadding;
        const double top = rowTop + rowHeight + 8;
        for (qsizetype index = 0; index < layout.transcriptLines.size(); ++index) {
            layout.texts.append({layout.transcriptLines.at(index),
                QRectF(left, top + index * lineHeight, cardWidth - 2 * horizontalPadding, lineHeight), transcriptFont,
                withOpacity(content.foreground, 0.6)});
        }
    }
    return layout;
}

}  // namespace platform
