#pragma once

#include "platform/Published.h"
#include "ui/settings/DictationPageModel.h"
#include "ui/settings/HotkeyRecorderSlot.h"
#include "ui/settings/ShortcutRow.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace platform {
class KeyboardCapture;
class NotificationCenter;
}  // namespace platform

namespace quillorna {

class AppSettings;
class OnboardingViewModel;

// The third step: the Globe/Fn key or a recorded key combination. Unlike the engine and
// the key, the choice goes into the settings at once and the shortcut service is told,
// so it works before the setup ends and stays when the window is closed. While the
// service could not register the shortcut, the step offers the ways out and the setup
// does not go on.
class OnboardingStep3Shortcut : public QWidget
{
    Q_OBJECT

public:
    OnboardingStep3Shortcut(OnboardingViewModel& vm, AppSettings& settings, platform::NotificationCenter& notifications,
        platform::KeyboardCapture& keyboard, ShortcutRegistration shortcut = {}, QWidget* parent = nullptr);

    // The recorder's callback: a combination the shortcut service can register is stored,
    // the recorder closed and the service told once; one it cannot register is not stored,
    // and the step says why in red under the row.
    void recordShortcut(std::uint32_t keyCode, std::uint32_t modifiers, const QString& display);
    bool isRecording() const { return m_model.isRecordingHotkey.value(); }

    QCheckBox* globeToggle() const { return m_globe; }
    QLabel* globeHint() const { return m_globeHint; }
    QWidget* shortcutRow() const { return m_shortcutRow; }
    QLabel* shortcutChip() const { return m_shortcutRow->chip(); }
    QPushButton* changeButton() const { return m_shortcutRow->changeButton(); }
    QLabel* shortcutError() const { return m_shortcutError; }
    // What to do while no shortcut works; hidden otherwise.
    QLabel* notWorkingHint() const { return m_notWorkingHint; }
    HotkeyRecorderView* recorder() const { return m_recorderSlot->recorder(); }

    // Whether the shortcut service holds the chosen shortcut (or could not be asked).
    bool shortcutWorks() const;

signals:
    // After each refresh, with shortcutWorks().
    void shortcutWorksChanged(bool works);

private:
    void refresh();

    const OnboardingViewModel& m_vm;
    AppSettings& m_settings;
    // The shortcut writes and their notification are the Dictation page's as well.
    DictationPageModel m_model;
    QCheckBox* m_globe = nullptr;
    QLabel* m_globeHint = nullptr;
    ShortcutRow* m_shortcutRow = nullptr;
    HotkeyRecorderSlot* m_recorderSlot = nullptr;
    QLabel* m_shortcutError = nullptr;
    QLabel* m_notWorkingHint = nullptr;
    std::vector<platform::Subscription> m_subscriptions;
};

}  // namespace quillorna
