#include "ui/settings/SettingsStyle.h"

#include <QFontDatabase>
#include <QWidget>

namespace quillorna {

QFont settingsFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont settingsMonospaceFont(int pixelSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

// The placeholder role is the palette's dimmed text colour, so the text follows a later
// change of the colour scheme.
void setSecondaryForeground(QWidget* widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

}  // namespace quillorna
