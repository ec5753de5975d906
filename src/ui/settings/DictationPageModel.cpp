#include "ui/settings/DictationPageModel.h"

#include "pipeline/HotkeyChangedNotification.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"

#include <algorithm>
#include <cmath>

namespace quillorna {

DictationPageModel::DictationPageModel(AppSettings& settings, platform::NotificationCenter& notifications,
    RegistrationError registrationError, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_notifications(notifications)
    , m_registrationError(std::move(registrationError))
{
    // A shortcut that failed before the page was opened (another program held it at
    // start-up) says so at once.
    if (m_registrationError) {
        hotkeyError.assign(m_registrationError());
    }
}

void DictationPageModel::toggleRecording()
{
    isRecordingHotkey.assign(!isRecordingHotkey.value());
}

void DictationPageModel::recordHotkey(std::uint32_t keyCode, std::uint32_t modifiers, const QString& display)
{
    m_settings.setGlobalHotkey(display);
    m_settings.setHotkeyKeyCode(keyCode);
    m_settings.setHotkeyModifiers(modifiers);
    isRecordingHotkey.assign(false);
    postHotkeyChanged();
}

void DictationPageModel::setUseGlobeKey(bool useGlobeKey)
{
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
    return isRecordingHotkey.value() && !m_settings.useGlobeKey();
}

void DictationPageModel::postHotkeyChanged()
{
    m_notifications.post(hotkeyChangedNotificationName);
    if (m_registrationError) {
        hotkeyError.assign(m_registrationError());
    }
}

int DictationPageModel::delaySteps(double seconds)
{
    const long steps = std::lround(seconds * 20.0);
    return int(std::clamp<long>(steps, minimumDelaySteps, maximumDelaySteps));
}

void DictationPageModel::setDelayFromSlider(int steps)
{
    m_settings.setClipboardRestoreDelay(std::clamp(steps, minimumDelaySteps, maximumDelaySteps) / 20.0);
}

QString DictationPageModel::delayLabel(double seconds)
{
    if (seconds >= 1.0) {
        return QString::asprintf("%.1fs", seconds);
    }
    return QString::asprintf("%.0fms", seconds * 1000.0);
}

}  // namespace quillorna
