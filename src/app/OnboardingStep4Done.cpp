#include "app/OnboardingStep4Done.h"

#include "app/OnboardingButtons.h"
#include "app/OnboardingViewModel.h"
#include "engines/EngineAvailability.h"
#include "settings/AppSettings.h"
#include "settings/Palette.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ShortcutText.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

OnboardingStep4Done::OnboardingStep4Done(
    OnboardingViewModel& vm, const AppSettings& settings, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent)
{
    const std::optional<QString> warning = engineWarning(vm.selectedEngine.value());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addStretch(1);

    auto* icon = new QLabel;
    // Drawn: the desktop's themes have a bare check mark, not one in a filled circle.
    icon->setPixmap(warning
            ? drawnSymbolPixmap(u"exclamationmark.triangle.fill", 48, standardColors::orange(), devicePixelRatioF())
            : drawnSymbolPixmap(u"checkmark.circle.fill", 48, Palette::statusSuccess(), devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    m_title = new QLabel(warning ? QStringLiteral("Setup is finished") : QStringLiteral("Quillorna is ready"));
    m_title->setFont(settingsFont(22, QFont::Bold));
    m_title->setAlignment(Qt::AlignCenter);
    column->addWidget(m_title);
    m_message = settingsLabel(warning.value_or(readyMessage(settings)), settingsFont(13), nullptr, true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFixedWidth(400);
    m_message->setMinimumHeight(m_message->heightForWidth(400));
    column->addWidget(m_message, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_openSettings = new QPushButton(QStringLiteral("Open Settings"));
    m_openSettings->setAutoDefault(false);
    giveTextRoom(m_openSettings);
    buttons->addWidget(m_openSettings);
    m_done = new QPushButton(QStringLiteral("Done"));
    makeProminent(*m_done);
    buttons->addWidget(m_done);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    connect(m_openSettings, &QPushButton::clicked, this, [onFinish] { onFinish(); });
    connect(m_done, &QPushButton::clicked, this, [onFinish] { onFinish(); });
}

QString OnboardingStep4Done::readyMessage(const AppSettings& settings)
{
    // Linux keyboards have no Globe key: the Right Control key stands in for it.
    const QString key = settings.useGlobeKey() ? QStringLiteral("Right Control")
                                               : shortcutText(settings.hotkeyKeyCode(), settings.hotkeyModifiers());
    return QStringLiteral("Press ") + key + QStringLiteral(" to start dictating. You can change any setting later.");
}

std::optional<QString> OnboardingStep4Done::engineWarning(STTEngineType engine)
{
    const std::optional<QString> reason = transcriptionUnavailableReason(engine);
    if (!reason) {
        return std::nullopt;
    }
    return *reason + QStringLiteral(" Use Back to do it now, or later in Settings \u2192 Dictation.");
}

}  // namespace quillorna
