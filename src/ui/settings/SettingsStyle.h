#pragma once

#include <QFont>

class QWidget;

namespace quillorna {

// The text looks shared by the settings views, sized in pixels like the rest of the window.
QFont settingsFont(int pixelSize, QFont::Weight weight = QFont::Normal);
QFont settingsMonospaceFont(int pixelSize);

// Draws the widget's text in the secondary (dimmed) text colour of its palette.
void setSecondaryForeground(QWidget* widget);

}  // namespace quillorna
