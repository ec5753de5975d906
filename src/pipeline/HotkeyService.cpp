#include "pipeline/HotkeyService.h"

#include "pipeline/HotkeyChangedNotification.h"
#include "pipeline/TypingKeyRule.h"
#include "platform/KeyCodeTable.h"
#include "platform/KeyboardCapture.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "settings/AppSettings.h"

#include <QPointer>

#include <utility>

namespace quillorna {

QString dictationModeText(DictationMode mode)
{
    switch (mode) {
    case DictationMode::holdToTalk:
        return QStringLiteral("Hold to Talk (hold key, release to stop)");
    case DictationMode::toggle:
        break;
    }
    return QStringLiteral("Toggle (press to start, press to stop)");
}

HotkeyService::HotkeyService(AppSettings& settings, platform::GlobalKeyboard& keyboard,
    platform::NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_keyboard(keyboard)
    , m_notifications(notifications)
{
}

HotkeyService::~HotkeyService()
{
    m_changeObserver.cancel();
    unregister();
}

platform::Subscription HotkeyService::observeIsRegistered(std::function<void(const bool&)> observer)
{
    return m_isRegistered.subscribe(std::move(observer));
}

void HotkeyService::registerShortcut(
    std::function<void()> onToggle, std::function<void()> onStartHold, std::function<void()> onStopHold)
{
    m_onToggle = std::move(onToggle);
    m_onStartHold = std::move(onStartHold);
    m_onStopHold = std::move(onStopHold);
    registerFromSettings();
    m_changeObserver = m_notifications.observe(hotkeyChangedNotificationName, this, [this] { registerFromSettings(); });
}

void HotkeyService::registerFromSettings()
{
    unregister();
    if (m_settings.useGlobeKey()) {
        registerGlobeKey();
    } else if (m_settings.hotkeyModifiers() != 0) {
        registerKeyCombination();
    } else {
        registerSingleKey();
    }
}

std::optional<QString> HotkeyService::tryShortcut(std::uint32_t keyCode, std::uint32_t modifiers)
{
    // A single key is grabbed as a combination is.
    return m_keyboard.tryCombination(keyCode, modifiers);
}

void HotkeyService::unregister()
{
    ++m_routeGeneration;
    m_keyboard.releaseAll();
    m_globeKeyPressed = false;
    m_globeKeyChorded = false;
    m_shortcutKeyHeld = false;
    m_registeredShortcut.reset();
    m_isRegistered.assign(false);
}

void HotkeyService::call(const std::function<void()>& callback)
{
    if (callback) {
        callback();
    }
}

void HotkeyService::markRegistered(const std::optional<QString>& failure, RegisteredShortcut shortcut,
    const QString& registeredLine, const QString& failedPrefix)
{
    m_registrationError = failure;
    if (failure) {
        // A shortcut that would never fire must not look registered.
        platform::logLine(failedPrefix + *failure);
        return;
    }
    m_registeredShortcut = shortcut;
    m_isRegistered.assign(true);
    platform::logLine(registeredLine);
}

void HotkeyService::registerGlobeKey()
{
    m_globeKeyPressed = false;
    const DictationMode mode = m_settings.dictationMode();
    QPointer<HotkeyService> self(this);
    const std::uint64_t generation = m_routeGeneration;
    // Watched, never taken: the key is a modifier, and the application in front still
    // needs it as one.
    const auto failure = m_keyboard.watchKey(
        platform::keycodes::globeKeyCode, [self, generation, mode](platform::KeyTransition transition) {
            if (self && self->m_routeGeneration == generation) {
                self->handleGlobeKey(transition, mode);
            }
        });
    markRegistered(failure, {platform::keycodes::globeKeyCode, 0},
        QStringLiteral("[Murmelink] Globe key (🌐) registered, mode: ") + dictationModeText(mode),
        QStringLiteral("[Murmelink] Globe key (🌐) registration failed: "));
}

void HotkeyService::handleGlobeKey(platform::KeyTransition transition, DictationMode mode)
{
    // The Right Control key standing in for the Globe/Fn key is also a modifier: when
    // another key goes down while it is held (Right Control+A), the user made a chord, not
    // a dictation. In toggle mode the key therefore toggles on its release, and only when
    // it made no chord. In hold mode the dictation starts at the press, so that no word is
    // lost, and a chord ends it at once, as a release would; the release then does nothing.
    switch (transition) {
    case platform::KeyTransition::pressed:
        // A press while a shortcut is being recorded belongs to the recorder; its release
        // then finds no press and does nothing either.
        if (m_globeKeyPressed || platform::shortcutRecording::isActive()) {
            return;
        }
        m_globeKeyPressed = true;
        m_globeKeyChorded = false;
        if (mode == DictationMode::holdToTalk) {
            call(m_onStartHold);
        }
        return;
    case platform::KeyTransition::chorded:
        if (!m_globeKeyPressed || std::exchange(m_globeKeyChorded, true)) {
            return;
        }
        if (mode == DictationMode::holdToTalk) {
            m_globeKeyPressed = false;
            call(m_onStopHold);
        }
        return;
    case platform::KeyTransition::released:
        break;
    }
    const bool wasPressed = std::exchange(m_globeKeyPressed, false);
    const bool madeChord = std::exchange(m_globeKeyChorded, false);
    if (!wasPressed) {
        return;
    }
    if (mode == DictationMode::holdToTalk) {
        call(m_onStopHold);
    } else if (!madeChord) {
        call(m_onToggle);
    }
}

platform::KeyHandler HotkeyService::toggleOnEveryPress()
{
    // Every press toggles; releases do nothing (the keyboard reports no auto-repeat). A
    // handler of an earlier route does nothing either.
    QPointer<HotkeyService> self(this);
    const std::uint64_t generation = m_routeGeneration;
    return [self, generation](platform::KeyTransition transition) {
        if (self && self->m_routeGeneration == generation && transition == platform::KeyTransition::pressed
            && !platform::shortcutRecording::isActive()) {
            call(self->m_onToggle);
        }
    };
}

platform::KeyHandler HotkeyService::holdWhilePressed()
{
    // The press starts and the release stops, as with the Globe/Fn key. The keyboard
    // reports no auto-repeat, so a held key neither stops nor starts again.
    QPointer<HotkeyService> self(this);
    const std::uint64_t generation = m_routeGeneration;
    return [self, generation](platform::KeyTransition transition) {
        if (!self || self->m_routeGeneration != generation) {
            return;
        }
        if (transition == platform::KeyTransition::pressed) {
            // A press that belongs to the recorder starts nothing, and its release finds
            // no press.
            if (self->m_shortcutKeyHeld || platform::shortcutRecording::isActive()) {
                return;
            }
            self->m_shortcutKeyHeld = true;
            call(self->m_onStartHold);
        } else if (transition == platform::KeyTransition::released && std::exchange(self->m_shortcutKeyHeld, false)) {
            call(self->m_onStopHold);
        }
    };
}

platform::KeyHandler HotkeyService::handlerFor(DictationMode mode)
{
    return mode == DictationMode::holdToTalk ? holdWhilePressed() : toggleOnEveryPress();
}

std::optional<QString> HotkeyService::grab(std::uint32_t keyCode, std::uint32_t modifiers, DictationMode mode)
{
    // Kept from before the recorders refused it: a key that types, alone or with Shift.
    // Grabbed, it would be taken from the user's typing everywhere.
    if (typingKeyNeedsModifier(keyCode, modifiers)) {
        return typingKeyNotRegistered;
    }
    return m_keyboard.grabCombination(keyCode, modifiers, handlerFor(mode));
}

void HotkeyService::registerKeyCombination()
{
    const DictationMode mode = m_settings.dictationMode();
    const std::uint32_t keyCode = m_settings.hotkeyKeyCode();
    const std::uint32_t modifiers = m_settings.hotkeyModifiers();
    const auto failure = grab(keyCode, modifiers, mode);
    const QString hotkey = m_settings.globalHotkey();
    markRegistered(failure, {keyCode, modifiers},
        QStringLiteral("[Murmelink] Hotkey registered: ") + hotkey + QStringLiteral(", mode: ")
            + dictationModeText(mode),
        QStringLiteral("[Murmelink] Hotkey registration failed: ") + hotkey + QStringLiteral(": "));
}

void HotkeyService::registerSingleKey()
{
    const DictationMode mode = m_settings.dictationMode();
    const std::uint32_t keyCode = m_settings.hotkeyKeyCode();
    // Taken as a combination is, so that the window in front never sees it (F5 would
    // reload a web page); only the key alone, so Ctrl+F5 still reaches it.
    const auto failure = grab(keyCode, 0, mode);
    const QString described = QStringLiteral("keyCode %1 (%2)").arg(keyCode).arg(m_settings.globalHotkey());
    markRegistered(failure, {keyCode, 0},
        QStringLiteral("[Murmelink] Single key registered: ") + described + QStringLiteral(", mode: ")
            + dictationModeText(mode),
        QStringLiteral("[Murmelink] Single key registration failed: ") + described + QStringLiteral(": "));
}

}  // namespace quillorna
