/*
 * Builds the step where the user takes the Right Control key alone or records a key combination,
 * and keeps its widgets in line with what is stored. The check box, the Change button and the
 * recorder only call the settings model; they don't update the other widgets themselves. Changes
 * come back through subscriptions that queue refresh(), which reads the settings, the model and
 * the view model again and sets the widgets from them. Each refresh ends by telling listeners
 * whether the view model reports a shortcut error.
 */
#include "app/OnboardingStep3Shortcut.h"

#include "app/OnboardingStepColumn.h"
#include "app/OnboardingViewModel.h"
#include "settings/AppSettings.h"
#include "ui/settings/HotkeyRecorderSlot.h"
#include "ui/settings/SettingsCard.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/ShortcutRow.h"
#include "ui/settings/ShortcutText.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

OnboardingStep3Shortcut::OnboardingStep3Shortcut(OnboardingViewModel& vm, AppSettings& settings,
    platform::NotificationCenter& notifications, platform::KeyboardCapture& keyboard, ShortcutRegistration shortcut,
    QWidget* parent)
    : QWidget(parent)
    , m_vm(vm)
    , m_settings(settings)
    , m_model(settings, notifications, std::move(shortcut))
{
    auto* column = makeOnboardingStepColumn(*this, onboardingStepTitle(QStringLiteral("Set your dictation shortcut")),
        QStringLiteral("Press your chosen key combination to start and stop dictation."));

    auto* content = new QWidget;
    auto* card = new QVBoxLayout(content);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(12);
    m_globe = new QCheckBox(QStringLiteral("Use Right Control key"));
    card->addWidget(m_globe);
    m_globeHint = settingsLabel(QStringLiteral("Press and let go of the Right Control key on its own to control "
                                               "dictation."),
        settingsFont(11), nullptr, true);
    card->addWidget(m_globeHint);

    m_shortcutRow = new ShortcutRow;
    card->addWidget(m_shortcutRow);
    // Right under the chip, above the place of the recorder, which draws nothing.
    m_shortcutError = settingsErrorCaption();
    card->addWidget(m_shortcutError);
    m_notWorkingHint = settingsLabel(QStringLiteral("Choose another shortcut with Change, or use the Right Control "
                                                    "key, to continue."),
        settingsFont(11), nullptr, true);
    card->addWidget(m_notWorkingHint);

    m_recorderSlot
        = new HotkeyRecorderSlot([this](std::uint32_t keyCode, std::uint32_t modifiers,
                                     const QString& display) { recordShortcut(keyCode, modifiers, display); },
            keyboard);
    // A recording can end in a combination, a refused key or a cancel, and each goes to the model,
    // whose state then decides whether the recorder stays open. The row must exist by now, because
    // its Change button is handed over as the place the focus returns to.
    m_recorderSlot->setOnRefuse([this](const QString& sentence) { m_model.refuseKey(sentence); });
    m_recorderSlot->setOnCancel([this] { m_model.cancelRecording(); });
    m_recorderSlot->setFocusReturn(m_shortcutRow->changeButton());
    card->addWidget(m_recorderSlot);
    column->addWidget(new SettingsCard(content));
    column->addStretch(1);

    connect(m_globe, &QCheckBox::toggled, this, [this](bool on) { m_model.setUseGlobeKey(on); });
    connect(m_shortcutRow->changeButton(), &QPushButton::clicked, this, [this] { m_model.toggleRecording(); });

    // Observers run before a value is stored: each refresh waits for the next turn.
    const auto later = [this](const auto&) {
        QMetaObject::invokeMethod(this, &OnboardingStep3Shortcut::refresh, Qt::QueuedConnection);
    };
    // One user action may change several of these values and so queue several refreshes. That does
    // no harm, as each reads the current state and not the value it was called with.
    m_subscriptions.push_back(m_settings.observeUseGlobeKey(later));
    m_subscriptions.push_back(m_settings.observeGlobalHotkey(later));
    m_subscriptions.push_back(m_model.isRecordingHotkey.subscribe(later));
    m_subscriptions.push_back(m_model.hotkeyError.subscribe(later));
    m_subscriptions.push_back(m_model.refusedKey.subscribe(later));
    // Fills the widgets before the step is first shown. Nothing can be connected to
    // shortcutWorksChanged while the constructor runs, so an owner has to ask shortcutWorks() for
    // the first value.
    refresh();
}

void OnboardingStep3Shortcut::recordShortcut(std::uint32_t keyCode, std::uint32_t modifiers, const QString& display)
{
    m_model.recordHotkey(keyCode, modifiers, display);
}

void OnboardingStep3Shortcut::refresh()
{
    const bool globe = m_settings.useGlobeKey();
    {
        // setChecked() emits toggled when the state changes, and that would write the setting just
        // read back through the model. The blocker ends with this scope, so the user's own clicks
        // still get through.
        const QSignalBlocker blocker(m_globe);
        m_globe->setChecked(globe);
    }
    m_globeHint->setVisible(globe);
    m_shortcutRow->setVisible(!globe);
    m_shortcutRow->showShortcut(shortcutText(m_settings.hotkeyKeyCode(), m_settings.hotkeyModifiers()), isRecording());
    m_recorderSlot->setRecording(m_model.showsRecorder());
    const bool works = shortcutWorks();
    // The service's own sentence when the Right Control key could not be had either.
    const std::optional<QString> error = globe ? m_vm.shortcutError() : m_model.shortcutNote();
    m_shortcutError->setText(error.value_or(QString()));
    m_shortcutError->setVisible(error.has_value());
    // While a recording runs the user is already choosing another shortcut, so the advice to do so
    // stays hidden even when the current one does not work.
    m_notWorkingHint->setVisible(!works && !isRecording());
    // Sent even when the value is the same as last time, so listeners must put up with repeats.
    emit shortcutWorksChanged(works);
}

bool OnboardingStep3Shortcut::shortcutWorks() const
{
    return !m_vm.shortcutError();
}

}  // namespace quillorna
