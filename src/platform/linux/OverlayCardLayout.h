#pragma once

#include "platform/OverlayPanel.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QStringList>

namespace platform {

// One line of text as the card draws it: left-aligned and centred vertically in its
// rectangle.
struct OverlayTextRun {
    QString text;
    QRectF rect;
    QFont font;
    QColor color;
};

// Where the parts of the dictation card go in its panel and which texts it draws, worked
// out once per content and font.
struct OverlayCardLayout {
    static constexpr double cornerRadius = 18;

    // The panel's size: its usual one, or taller for a card that needs more.
    QSize panel;
    QRectF card;
    QRectF icon;
    // Empty when the card has no stop button.
    QRectF stop;
    QStringList transcriptLines;
    // Every text on the card in drawing order: the header, the profile row, the transcript.
    QList<OverlayTextRun> texts;

    // The card centred in a panel of at least `panel` size.
    static OverlayCardLayout compute(const OverlayContent& content, const QFont& baseFont, QSize panel);
};

}  // namespace platform
