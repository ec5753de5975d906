/*
 * Runs the recording of a shortcut and writes the page's choices to the settings. toggleRecording
 * starts or ends a recording, refuseKey leaves it running with a note, and recordHotkey ends it
 * with the shortcut either stored or refused. Changes to the shortcut, the globe key or the mode
 * are stored first and then announced through postHotkeyChanged, which also reads the
 * registration's error anew. Both registration callbacks may be empty: without attempt a shortcut
 * is stored untried, and without error no failure is shown.
 */
#include "ui/settings/DictationPageModel.h"

#include "pipeline/HotkeyChangedNotification.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"
#include "ui/settings/ShortcutText.h"

#include <algorithm>
#include <cmath>

namespace quillorna {

DictationPageModel::DictationPageModel(AppSettings& settings, platform::NotificationCenter& notifications,
    ShortcutRegistration registration, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_notifications(notifications)
    , m_registration(std::move(registration))
{
    // A shortcut that failed before the page was opened (another program held it at
    // start-up) says so at once.
    if (m_registration.error) {
        hotkeyError.assign(m_registration.error());
    }
}

void DictationPageModel::toggleRecording()
{
    refusedKey.assign(std::nullopt);
    // Why the last recorded shortcut was refused belongs to that recording.
    hotkeyError.assign(m_registration.error ? m_registration.error() : std::nullopt);
    isRecordingHotkey.assign(!isRecordingHotkey.value());
}

void DictationPageModel::cancelRecording()
{
    refusedKey.assign(std::nullopt);
    isRecordingHotkey.assign(false);
}

void DictationPageModel::refuseKey(const QString& sentence)
{
    refusedKey.assign(sentence);
}

std::optional<QString> DictationPageModel::shortcutNote() const
{
    // A refused key matters only while recording, and then hides the registration's error;
    // afterwards the error shows again.
    if (isRecordingHotkey.value() && refusedKey.value()) {
        return refusedKey.value();
    }
    return hotkeyError.value();
}

void DictationPageModel::recordHotkey(std::uint32_t keyCode, std::uint32_t modifiers, const QString& display)
{
    refusedKey.assign(std::nullopt);
    // Tried before anything is stored: storing a shortcut that cannot be had would leave
    // the user with none, now and at the next start.
    if (m_registration.attempt) {
        if (const std::optional<QString> refused = m_registration.attempt(keyCode, modifiers)) {
            // Nothing has been written yet, so the settings still give the old shortcut, for the
            // log and for the message. No notification is posted on this path either.
            const QString kept = shortcutText(m_settings.hotkeyKeyCode(), m_settings.hotkeyModifiers());
            platform::logLine(QStringLiteral("[Quillorna] Shortcut %1 not taken (%2); keeping %3")
                                  .arg(shortcutText(keyCode, modifiers), *refused, kept));
            isRecordingHotkey.assign(false);
            hotkeyError.assign(*refused + QStringLiteral(" %1 is still your shortcut.").arg(kept));
            return;
        }
    }
    // All three values are stored before the notification, so a listener that reads the settings
    // finds text, key code and modifiers of the same shortcut.
    m_settings.setGlobalHotkey(display);
    m_settings.setHotkeyKeyCode(keyCode);
    m_settings.setHotkeyModifiers(modifiers);
    isRecordingHotkey.assign(false);
    postHotkeyChanged();
}

void DictationPageModel::setUseGlobeKey(bool useGlobeKey)
{
    // An unchanged value returns early, so listeners are not told of a change that did not happen.
    if (useGlobeKey == m_settings.useGlobeKey()) {
        return;
    }
    m_settings.setUseGlobeKey(useGlobeKey);
    postHotkeyChanged();
}

void DictationPageModel::setDictationMode(DictationMode mode)
{
    if (mode == m_settings.dictationMode()) {
        return;
    }
    m_settings.setDictationMode(mode);
    postHotkeyChanged();
}

bool DictationPageModel::showsRecorder() const
{
    // Switching to the globe key does not end a recording, so the recorder is hidden here although
    // the flag may still be set.
    return isRecordingHotkey.value() && !m_settings.useGlobeKey();
}

void DictationPageModel::postHotkeyChanged()
{
    m_notifications.post(hotkeyChangedNotificationName);
    // Read after the post, so that anything a listener has done about the registration by then is
    // included.
    hotkeyError.assign(m_registration.error ? m_registration.error() : std::nullopt);
}

int DictationPageModel::delaySteps(double seconds)
{
    // One step is 0.05 s: 0.13 s gives 2.6, rounded to step 3, which the slider stores as 0.15 s.
    // Delays outside the range move to its nearest end.
    const long steps = std::lround(seconds * 20.0);
    return int(std::clamp<long>(steps, minimumDelaySteps, maximumDelaySteps));
}

void DictationPageModel::setDelayFromSlider(int steps)
{
    // Dividing by 20.0 rather than 20 keeps the fraction; whole-number division would turn step 3
    // into 0.
    m_settings.setClipboardRestoreDelay(std::clamp(steps, minimumDelaySteps, maximumDelaySteps) / 20.0);
}

QString DictationPageModel::delayLabel(double seconds)
{
    // 0.95 reads "950ms" and 1.0 reads "1.0s".
    if (seconds >= 1.0) {
        return QString::asprintf("%.1fs", seconds);
    }
    return QString::asprintf("%.0fms", seconds * 1000.0);
}

}  // namespace quillorna
