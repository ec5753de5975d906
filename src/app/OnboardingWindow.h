#pragma once

#include "app/OnboardingViewModel.h"
#include "pipeline/ShortcutRegistration.h"
#include "platform/Published.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace platform {
class KeyboardCapture;
class NotificationCenter;
}  // namespace platform

namespace quillorna {

class AppSettings;
struct KeyServices;

// The first-run setup window, "Set up Quillorna": a fixed 680 x 500 window with only a
// close button, a header with the step number, the current step, and Back and Continue.
// Return presses the focused button, and continues (or finishes on the last step) from any
// other control, the key field included; Escape closes it as its close button does.
// Closing it only hides it; its view model lives as long as it does.
class OnboardingWindow : public QWidget
{
    Q_OBJECT

public:
    struct Services {
        AppSettings& settings;
        const KeyServices& keys;
        platform::NotificationCenter& notifications;
        platform::KeyboardCapture& keyboard;
        // The shortcut service, for the shortcut step.
        ShortcutRegistration shortcut;
    };

    static constexpr QSize fixedSize {680, 500};

    // `onDone` runs after the setup has been finished and its choices written.
    OnboardingWindow(Services services, std::function<void()> onDone, QWidget* parent = nullptr);
    ~OnboardingWindow() override;

    OnboardingViewModel& viewModel() { return m_vm; }
    // The view of the current step (OnboardingStep1Engine ... OnboardingStep4Done).
    QWidget* stepView() const { return m_stepView; }
    QLabel* stepLabel() const { return m_stepLabel; }
    QProgressBar* progress() const { return m_progress; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* continueButton() const { return m_continue; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showStep();
    void finishSetup();

    Services m_services;
    std::function<void()> m_onDone;
    OnboardingViewModel m_vm;
    QLabel* m_stepLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QVBoxLayout* m_stepArea = nullptr;
    QPointer<QWidget> m_stepView;
    QPushButton* m_back = nullptr;
    QPushButton* m_continue = nullptr;
    platform::Subscription m_stepSubscription;
};

}  // namespace quillorna
