/*
 * Makes the small label and step widgets that page sections share, and adjusts labels and pickers
 * they already have. A created widget gets the parent passed in, which then owns it.
 */
#include "ui/ai-profiles/PageControls.h"

#include "settings/Palette.h"
#include "ui/ai-profiles/PageText.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

namespace quillorna {
namespace {

constexpr int stepSymbolSize = 14;

}  // namespace

// Without text the label is hidden and keeps its old text; an empty string still counts as text
// and leaves it visible.
void showText(QLabel& label, const std::optional<QString>& text)
{
    if (text) {
        label.setText(*text);
    }
    label.setVisible(text.has_value());
}

// Callers escape plain text first, since richText is read as markup. The object name stepText lets
// the label be found among the step's children.
QWidget* numberedStep(const QString& symbolName, const QString& richText, QWidget* parent)
{
    auto* step = new QWidget(parent);
    auto* row = new QHBoxLayout(step);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* symbol = new QLabel(step);
    symbol->setFixedSize(stepSymbolSize, stepSymbolSize);
    setSymbol(symbol, symbolName, stepSymbolSize, QPalette::PlaceholderText);
    row->addWidget(symbol);
    QLabel* text = linkLabel(step);
    text->setObjectName(QStringLiteral("stepText"));
    text->setText(richText);
    row->addWidget(text, 1);
    return step;
}

QLabel* linkLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    applyPageText(label, PageText::caption);
    setSecondaryForeground(label);
    return label;
}

// The pixmap is drawn once, for the pixel ratio at creation; nothing here redraws it.
QLabel* symbolLabel(const QString& symbolName, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(symbolPixmap(symbolName, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

void letPickerNarrow(QComboBox& picker)
{
    // Enough for the start of any choice and the arrow; a layout gives it no less.
    constexpr int leastCharacters = 14;
    constexpr int arrowRoom = 32;
    // With an average character width of 7 this gives 7 * 14 + 32 = 130 pixels.
    picker.setMinimumWidth(picker.fontMetrics().averageCharWidth() * leastCharacters + arrowRoom);
}

}  // namespace quillorna
