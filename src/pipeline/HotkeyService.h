#pragma once

#include "pipeline/DictationCollaborators.h"
#include "platform/GlobalKeyboard.h"
#include "platform/Published.h"
#include "settings/EngineChoices.h"

#include <QObject>

#include <functional>
#include <optional>

namespace platform {
class NotificationCenter;
}

namespace quillorna {

class AppSettings;

// How the mode reads in the log and on the settings page.
QString dictationModeText(DictationMode mode);

// Turns the user's dictation shortcut into three callbacks: toggle, and start and stop for
// holding the shortcut in hold-to-talk mode. The settings choose one of three routes each time it
// registers: the Globe/Fn key (on Linux the Right Control key), a key combination grabbed
// for this program alone, or a single key watched without taking it from anyone. Registers
// again by itself on every "MurmelinkHotkeyChanged" notification.
class HotkeyService : public QObject, public DictationShortcut
{
    Q_OBJECT

public:
    HotkeyService(AppSettings& settings, platform::GlobalKeyboard& keyboard,
        platform::NotificationCenter& notifications, QObject* parent = nullptr);
    ~HotkeyService() override;

    // Stores the callbacks, registers from the settings, and follows the notification.
    void registerShortcut(
        std::function<void()> onToggle, std::function<void()> onStartHold, std::function<void()> onStopHold) override;
    void registerFromSettings();
    void unregister();

    bool isRegistered() const { return m_isRegistered.value(); }
    platform::Subscription observeIsRegistered(std::function<void(const bool&)> observer);
    // Why the last registration failed (for instance, another program holds the key
    // combination); nothing after a successful one.
    std::optional<QString> registrationError() const override { return m_registrationError; }
    // Asks the keyboard for the route that the shortcut would take, without taking it.
    std::optional<QString> tryShortcut(std::uint32_t keyCode, std::uint32_t modifiers) override;

private:
    void registerGlobeKey();
    void registerKeyCombination();
    void registerSingleKey();
    void handleGlobeKey(platform::KeyTransition transition, DictationMode mode);
    platform::KeyHandler toggleOnEveryPress();
    platform::KeyHandler holdWhilePressed();
    platform::KeyHandler handlerFor(DictationMode mode);
    void markRegistered(
        const std::optional<QString>& failure, const QString& registeredLine, const QString& failedPrefix);
    static void call(const std::function<void()>& callback);

    AppSettings& m_settings;
    platform::GlobalKeyboard& m_keyboard;
    platform::NotificationCenter& m_notifications;
    platform::Published<bool> m_isRegistered {false};
    std::optional<QString> m_registrationError;
    bool m_globeKeyPressed = false;
    // Another key went down while the Globe/Fn stand-in was held.
    bool m_globeKeyChorded = false;
    // The key combination or single key is held down in hold-to-talk mode.
    bool m_shortcutKeyHeld = false;
    std::function<void()> m_onToggle;
    std::function<void()> m_onStartHold;
    std::function<void()> m_onStopHold;
    platform::Subscription m_changeObserver;
    // Handlers of a route that was unregistered must not act; each route has its own.
    std::uint64_t m_routeGeneration = 0;
};

}  // namespace quillorna
