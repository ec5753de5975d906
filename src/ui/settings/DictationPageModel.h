#pragma once

#include "pipeline/ShortcutRegistration.h"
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
    DictationPageModel(AppSettings& settings, platform::NotificationCenter& notifications,
        ShortcutRegistration registration = {}, QObject* parent = nullptr);

    platform::Published<bool> isRecordingHotkey {false};
    // The shortcut service's sentence while the stored shortcut does not register, or why
    // the last recorded one was refused.
    platform::Published<std::optional<QString>> hotkeyError;

    // What the recorder refused last, while the recording goes on.
    platform::Published<std::optional<QString>> refusedKey;

    // "Change" and "Cancel": only flips the recording state.
    void toggleRecording();
    // The recorder ended the recording without a shortcut (Escape, focus lost, no key for
    // a while): nothing written, nothing posted.
    void cancelRecording();
    // The recorder refused a key; the sentence says what to press instead.
    void refuseKey(const QString& sentence);
    // The red line under the shortcut row: the refused key while recording, else why the
    // shortcut could not be registered.
    std::optional<QString> shortcutNote() const;
    // The recorder's callback. A shortcut the service can register is stored (display,
    // key code and mask in that order), the recording ended and the notification posted
    // once; the service then lets the old one go. One it cannot register is not stored:
    // the old one stays stored and registered, and hotkeyError says why.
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
    ShortcutRegistration m_registration;
};

}  // namespace quillorna
