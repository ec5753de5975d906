#include "DrawnOverlayFaults.h"

#include "platform/linux/OverlayPanelWidget.h"
#include "support/Contrast.h"

#include <QFontMetricsF>

#include <algorithm>

namespace testing_support {
namespace {

constexpr double minimumContrast = 4.5;

QString quoted(const QString& text)
{
    QString shown = text.simplified();
    if (shown.size() > 60) {
        shown = shown.left(57) + QStringLiteral("...");
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

bool hasLetterOrDigit(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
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
    const QColor cardColour = over(content.background, Qt::black);
    for (const platform::OverlayTextRun& run : widget.drawnTexts()) {
        drawn << run.text;
        const double needed = QFontMetricsF(run.font).horizontalAdvance(run.text);
        if (needed > run.rect.width() + 0.5) {
            faults << QStringLiteral("%1 needs %2 px of width, has %3")
                          .arg(quoted(run.text))
                          .arg(needed, 0, 'f', 1)
                          .arg(run.rect.width(), 0, 'f', 1);
        }
        if (!card.contains(run.rect)) {
            faults << quoted(run.text) + QStringLiteral(" reaches out of the card");
        }
        const double contrast = contrastRatio(over(run.color, cardColour), cardColour);
        if (hasLetterOrDigit(run.text) && contrast < minimumContrast) {
            faults << QStringLiteral("%1 reads at %2:1 on the card").arg(quoted(run.text)).arg(contrast, 0, 'f', 1);
        }
    }

    const QString shown = drawn.join(QLatin1Char(' ')).simplified();
    QStringList whole {content.headerText, content.transcript};
    if (content.profileName) {
        whole << *content.profileName;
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
