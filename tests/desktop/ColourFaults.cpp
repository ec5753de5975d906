#include "ColourFaults.h"

#include "FaultText.h"

#include "support/Contrast.h"
#include "support/SymbolColour.h"

#include "ui/settings/StatusBadge.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <cmath>

namespace testing_support {
namespace {

// Grey: the scheme's text colours, as opposed to a colour of its own.
bool isGrey(const QColor& color)
{
    return color.hsvSaturation() < 40;
}

// What is drawn behind a widget: the colour most of its area has in the window's picture.

// The text colour a style sheet gives the widget as it is now (its rule at rest, or its
// :checked rule while checked), else the palette's `role`.
QColor textColour(const QWidget& widget, QPalette::ColorRole role)
{
    static const QRegularExpression rule(QStringLiteral("([^{}]*)\\{([^}]*)\\}"));
    static const QRegularExpression sheetColour(QStringLiteral("(?:^|[\\s;])color:\\s*(#[0-9a-fA-F]{6}|white)"));
    const auto* button = qobject_cast<const QAbstractButton*>(&widget);
    const bool checked = button != nullptr && button->isChecked();
    QColor colour = widget.palette().color(role);
    for (const QRegularExpressionMatch& match : rule.globalMatch(widget.styleSheet())) {
        const QString selector = match.captured(1);
        const bool applies = !selector.contains(u':') || (checked && selector.contains(QStringLiteral(":checked")));
        const QRegularExpressionMatch given = sheetColour.match(match.captured(2));
        if (applies && given.hasMatch()) {
            colour = QColor(given.captured(1));
        }
    }
    return colour;
}

bool isLargeText(const QFont& font)
{
    return font.pixelSize() >= 18 || font.pointSizeF() >= 14;
}

}  // namespace

QStringList colourFaults(QWidget& window)
{
    QStringList faults;
    const QImage picture = window.grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    // The part of the widget the window shows (a scroll area shows part of its page).
    const auto areaOf = [&](const QWidget* widget) {
        const QRect shown = widget->visibleRegion().boundingRect();
        const QRect area(widget->mapTo(&window, shown.topLeft()), shown.size());
        return QRect((area.topLeft() * scale), area.size() * scale);
    };
    // A grey symbol needs 3:1 against what is behind it.
    const auto judgeSymbol = [&faults](const QPixmap& pixmap, const QColor& behind, const QString& what) {
        const QColor symbol = symbolColour(pixmap);
        const double ratio = symbol.isValid() ? contrastRatio(symbol, behind) : 21;
        if (isGrey(symbol) && ratio < 3.0) {
            faults
                << QStringLiteral("%1 in %2 on %3: %4:1").arg(what, symbol.name(), behind.name()).arg(ratio, 0, 'f', 1);
        }
    };
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // The text of a control that cannot be used now (a Test without a key) is dimmed on
        // purpose, and held to no contrast, as the desktop's own disabled texts are not.
        if (!label->isVisibleTo(&window) || label->visibleRegion().isEmpty() || !label->isEnabled()) {
            continue;
        }
        const QColor behind = mostCommonColourIn(picture, areaOf(label));
        if (!label->text().isEmpty()) {
            const QColor text = textColour(*label, label->foregroundRole());
            const double needed = isLargeText(label->font()) ? 3.0 : 4.5;
            const double ratio = contrastRatio(text, behind);
            if (ratio < needed) {
                faults << QStringLiteral("text \"%1\" in %2 on %3: %4:1")
                              .arg(shortText(label->text()), text.name(), behind.name())
                              .arg(ratio, 0, 'f', 1);
            }
        } else if (!label->pixmap().isNull()) {
            judgeSymbol(label->pixmap(), behind, QStringLiteral("symbol"));
        }
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || !button->isEnabled() || button->visibleRegion().isEmpty()) {
            continue;
        }
        // A push button's own text on its face (the most of its area, what is behind the text).
        if (qobject_cast<QPushButton*>(button) && !button->text().isEmpty()) {
            const QColor text = textColour(*button, QPalette::ButtonText);
            // Inside its frame: a face drawn with a gradient has no colour as common as its edge's.
            const int frame = int(std::ceil(3 * scale));
            const QColor face = mostCommonColourIn(picture, areaOf(button).adjusted(frame, frame, -frame, -frame));
            const double ratio = contrastRatio(text, face);
            if (ratio < (isLargeText(button->font()) ? 3.0 : 4.5)) {
                faults << QStringLiteral("button \"%1\" in %2 on %3: %4:1")
                              .arg(shortText(button->text()), text.name(), face.name())
                              .arg(ratio, 0, 'f', 1);
            }
        }
        if (button->icon().isNull()) {
            continue;
        }
        judgeSymbol(button->icon().pixmap(button->iconSize()), mostCommonColourIn(picture, areaOf(button)),
            QStringLiteral("symbol of \"%1\"")
                .arg(shortText(button->text().isEmpty() ? button->accessibleName() : button->text())));
    }
    // A badge draws its label itself, on its own tint.
    for (quillorna::StatusBadge* badge : window.findChildren<quillorna::StatusBadge*>()) {
        if (!badge->isVisibleTo(&window) || badge->visibleRegion().isEmpty() || badge->label().isEmpty()) {
            continue;
        }
        const QColor tint = mostCommonColourIn(picture, areaOf(badge));
        const double ratio = contrastRatio(badge->textColor(), tint);
        if (ratio < 4.5) {
            faults << QStringLiteral("badge \"%1\" in %2 on %3: %4:1")
                          .arg(shortText(badge->label()), badge->textColor().name(), tint.name())
                          .arg(ratio, 0, 'f', 1);
        }
    }
    return faults;
}

QStringList fieldFitFaults(QWidget& window)
{
    QStringList faults;
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
        if (!box->isVisibleTo(&window) || box->currentText().isEmpty()) {
            continue;
        }
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        const QRect textArea
            = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        const int needed = box->fontMetrics().horizontalAdvance(box->currentText());
        if (textArea.width() < needed) {
            faults << QStringLiteral("picker \"%1\" shows %2 of %3 px")
                          .arg(shortText(box->currentText()))
                          .arg(textArea.width())
                          .arg(needed);
        }
    }
    for (QLineEdit* field : window.findChildren<QLineEdit*>()) {
        if (!field->isVisibleTo(&window) || !field->text().isEmpty() || field->placeholderText().isEmpty()
            || qobject_cast<QComboBox*>(field->parentWidget())) {
            continue;
        }
        QStyleOptionFrame option;
        option.initFrom(field);
        option.lineWidth
            = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
        const QMargins margins = field->textMargins();
        // A line edit keeps 2 px on either side of its text.
        const int shown = contents.width() - margins.left() - margins.right() - 4;
        const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
        if (shown < needed) {
            faults << QStringLiteral("field's placeholder \"%1\" shows %2 of %3 px")
                          .arg(shortText(field->placeholderText()))
                          .arg(shown)
                          .arg(needed);
        }
    }
    return faults;
}

QColor mostCountedColour(const QHash<QRgb, int>& counts)
{
    QRgb most = 0;
    int mostCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > mostCount) {
            most = it.key();
            mostCount = it.value();
        }
    }
    return QColor::fromRgb(most);
}

QColor mostCommonColourIn(const QImage& picture, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[picture.pixel(x, y) | 0xff000000u];
        }
    }
    return mostCountedColour(counts);
}

}  // namespace testing_support
