#pragma once

#include "settings/EngineChoices.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace quillorna {

class AppSettings;
class OnboardingViewModel;

// The last step: setup is done, and how to start dictating, or, for an engine that
// cannot transcribe in this build, that it does not run here. Both of its buttons end the
// setup through `onFinish`; it writes nothing itself.
class OnboardingStep4Done : public QWidget
{
    Q_OBJECT

public:
    OnboardingStep4Done(OnboardingViewModel& vm, const AppSettings& settings, std::function<void()> onFinish,
        QWidget* parent = nullptr);

    // "Press " + the Globe key or the shortcut + " to start dictating. ...", from the
    // settings as they are now.
    static QString readyMessage(const AppSettings& settings);
    // Why the chosen engine cannot transcribe in this build and what to do, or nothing
    // when it can.
    static std::optional<QString> engineWarning(STTEngineType engine);

    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }
    QPushButton* openSettingsButton() const { return m_openSettings; }
    QPushButton* doneButton() const { return m_done; }

private:
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_openSettings = nullptr;
    QPushButton* m_done = nullptr;
};

}  // namespace quillorna
