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
// registers: the Globe/Fn key (on Linux the Right Control key, watched without taking it
// from anyone, since it is a modifier), a key combination, or a single key; the last two
// are grabbed for this program alone. Registers again by itself on every
// "MurmelinkHotkeyChanged" notification.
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
    // Asks the keyboard whether it could grab the shortcut, without taking it.
    std::optional<QString> tryShortcut(std::uint32_t keyCode, std::uint32_t modifiers) override;
    std::optional<RegisteredShortcut> registeredShortcut() const override { return m_registeredShortcut; }

private:
    void registerGlobeKey();
    void registerKeyCombination();
    void registerSingleKey();
    // Grabs a combination or (modifiers 0) a single key, unless it types.
    std::optional<QString> grab(std::uint32_t keyCode, std::uint32_t modifiers, DictationMode mode);
    void handleGlobeKey(platform::KeyTransition transition, DictationMode mode);
    platform::KeyHandler toggleOnEveryPress();
    platform::KeyHandler holdWhilePressed();
    platform::KeyHandler handlerFor(DictationMode mode);
    void markRegistered(const std::optional<QString>& failure, RegisteredShortcut shortcut,
        const QString& registeredLine, const QString& failedPrefix);
    static void call(const std::function<void()>& callback);

    AppSettings& m_settings;
    platform::GlobalKeyboard& m_keyboard;
    platform::NotificationCenter& m_notifications;
    platform::Published<bool> m_isRegistered {false};
    std::optional<QString> m_registrationError;
    std::optional<RegisteredShortcut> m_registeredShortcut;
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
