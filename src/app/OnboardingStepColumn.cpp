/*
 * Builds the head that setup steps share: the caller makes a title, hands it to the column
 * builder, and adds its own rows to the returned layout.
 */
#include "app/OnboardingStepColumn.h"

#include "ui/settings/SettingsStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillorna {

QLabel* onboardingStepTitle(const QString& text)
{
    return settingsLabel(text, settingsFont(18, QFont::Bold), nullptr);
}

QVBoxLayout* makeOnboardingStepColumn(QWidget& step, QLabel* title, const QString& subtitle)
{
    // Passing the step installs this layout on it, so the widgets added below become the step's
    // children.
    auto* column = new QVBoxLayout(&step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(title);
    column->addWidget(settingsLabel(subtitle, settingsFont(12), nullptr, true));
    return column;
}

}  // namespace quillorna
