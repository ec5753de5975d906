#pragma once

#include "platform/Published.h"
#include "settings/EngineChoices.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace platform {
class NotificationCenter;
}

namespace quillorna {

class AppSettings;

// What the Dictation page decides: the shortcut recording state, the writes of its
// controls and the shortcut-changed notification that follows a shortcut change, the
// paste-delay slider's steps and label. Building or refreshing the page writes nothing.
class DictationPageModel : public QObject
{
    Q_OBJECT

public:
    // Why the shortcut service could not register the current shortcut, read when the page
    // is built and right after each notification (the service re-registers as the notification is posted); nothing
    // when it registered, or when the page has no service to ask.
    using RegistrationError = std::function<std::optional<QString>()>;

    DictationPageModel(AppSettings& settings, platform::NotificationCenter& notifications,
        RegistrationError registrationError = {}, QObject* parent = nullptr);

    platform::Published<bool> isRecordingHotkey {false};
    // The shortcut service's sentence while the recorded shortcut does not register.
    platform::Published<std::optional<QString>> hotkeyError;

    // "Change" and "Cancel": only flips the recording state.
    void toggleRecording();
    // The recorder's callback: display, key code and mask written in that order, the
    // recording ended, the notification posted once.
    void recordHotkey(std::uint32_t keyCode, std::uint32_t modifiers, const QString& display);
    void setUseGlobeKey(bool useGlobeKey);
    void setDictationMode(DictationMode mode);
    // The recorder is on screen only while recording without the Globe key.
    bool showsRecorder() const;

    // The paste-delay slider moves in whole steps of 0.05 s from 0.15 to 3.0 s.
    static constexpr int minimumDelaySteps = 3;
    static constexpr int maximumDelaySteps = 60;
    static int delaySteps(double seconds);
    void setDelayFromSlider(int steps);
    // "150ms" below a second, "1.0s" from one second on.
    static QString delayLabel(double seconds);

private:
    void postHotkeyChanged();

    AppSettings& m_settings;
    platform::NotificationCenter& m_notifications;
    RegistrationError m_registrationError;
};

}  // namespace quillorna
