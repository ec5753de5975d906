#include "app/OnboardingButtons.h"

#include "settings/Palette.h"
#include "ui/settings/FocusRing.h"

#include <QPushButton>

namespace quillorna {

void makeProminent(QPushButton& button)
{
    button.setAutoDefault(false);
    const QColor accent = Palette::accentPurple();
    // The focus ring colours a transparent border of the same width, so the text keeps its room.
    button.setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid transparent; "
                       "border-radius: 6px; padding: 4px 12px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }"
                       // Faded while it cannot be pressed (the shortcut step without a shortcut).
                       "QPushButton:disabled { background: rgba(%4, %5, %6, 0.4); color: rgba(255, 255, 255, 0.6); }")
            .arg(accent.name(), accent.lighter(110).name(), accent.darker(115).name())
            .arg(accent.red())
            .arg(accent.green())
            .arg(accent.blue())
        + filledButtonFocusRule(QStringLiteral("QPushButton"), QStringLiteral("4px 12px")));
}

}  // namespace quillorna
