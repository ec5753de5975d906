#include "ui/settings/QuietButton.h"

#include <QPushButton>

namespace quillorna {

void makeQuiet(QPushButton& button)
{
    button.setFlat(true);
    // The ring replaces a transparent border of the same width, so the text keeps its room. It
    // is drawn in the text's colour, which stands out from every scheme's window as the text
    // does; the highlight does not on a dark one.
    button.setStyleSheet(
        QStringLiteral("QPushButton { border: 2px solid transparent; border-radius: 4px; padding: 2px 6px; } "
                       "QPushButton:focus { border-color: palette(window-text); }"));
}

}  // namespace quillorna
