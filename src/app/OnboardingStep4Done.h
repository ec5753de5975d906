#pragma once

#include "settings/EngineChoices.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace quillorna {

class AppSettings;
class KeyEntryModel;
class OnboardingViewModel;

// The last step: setup is done, and how to start dictating; or what keeps the chosen
// engine from dictating: it cannot transcribe in this build, or it needs a key and none is
// stored (nor typed), with where to add one. While the keyring has not told whether a key
// is stored, it says that it is reading it. Both of its buttons end the setup through
// `onFinish`; it writes nothing itself.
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
    // Why the engine will find no key, or nothing when it will (or it needs none, or that is
    // not known yet: see isReadingKey()).
    std::optional<QString> keyWarning() const;
    // The keyring has not yet told whether the engine's key is stored.
    bool isReadingKey() const;

    QLabel* title() const { return m_title; }
    QLabel* message() const { return m_message; }
    QPushButton* openSettingsButton() const { return m_openSettings; }
    QPushButton* doneButton() const { return m_done; }

private:
    void refresh();

    OnboardingViewModel& m_vm;
    const AppSettings& m_settings;
    // The stored key of an engine that needs one and had none typed; null otherwise.
    std::shared_ptr<KeyEntryModel> m_storedKey;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_openSettings = nullptr;
    QPushButton* m_done = nullptr;
};

}  // namespace quillorna
