/*
 * Builds a fixed card that lists the speech engines, one row each with an icon, a name and a
 * description, taking the texts and symbols from engineComparison() and the colours from a list of
 * its own.
 */
#include "ui/settings/EngineComparisonCard.h"

#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/EngineSettingsModel.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

using namespace engineLabels;

// The parent must not be null: its palette and pixel ratio are read while the rows are built.
QWidget* engineComparisonCard(QWidget* parent)
{
    auto* card = new SettingsCard(nullptr, parent);
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(8);
    layout->addWidget(sectionTitle(QStringLiteral("Engine Comparison"), card));
    // Colours are matched to rows by position, so this list needs at least as many entries as
    // there are rows. The first entry keeps the positions aligned, as row 0 takes its colour from
    // the palette role below.
    const QList<QColor> colors {parent->palette().color(QPalette::Text), standardColors::blue(),
        standardColors::green(), standardColors::purple(), standardColors::cyan(), standardColors::orange()};
    const QList<EngineComparisonRow>& rows = engineComparison();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel(card);
        // The first symbol is drawn in the text colour and follows a scheme switch.
        if (index == 0) {
            setSymbol(icon, rows.at(index).symbol, 16, QPalette::Text);
        } else {
            // This pixmap is drawn once in a fixed colour, so unlike the first symbol it does not
            // change with the palette.
            icon->setPixmap(symbolPixmap(rows.at(index).symbol, 16, colors.at(index), parent->devicePixelRatioF()));
        }
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(settingsLabel(rows.at(index).name, settingsFont(13, QFont::Medium), card));
        texts->addWidget(caption(rows.at(index).description, card));
        row->addLayout(texts, 1);
        layout->addLayout(row);
    }
    return card;
}

}  // namespace quillorna
