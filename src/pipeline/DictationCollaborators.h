#pragma once

// The services the dictation manager works with, as the roles it needs of them. The
// desktop, language-model and translation layers implement these; tests use fakes.

#include "pipeline/OverlayPhase.h"
#include "pipeline/RegisteredShortcut.h"
#include "platform/RunningApplication.h"
#include "settings/GlossaryEntry.h"
#include "settings/Profile.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <QList>
#include <cstdint>
#include <functional>
#include <optional>

class QObject;

namespace quillorna {

// Delivery into the application that was in front (the accessibility service).
class TextDelivery
{
public:
    virtual ~TextDelivery() = default;

    // The last frontmost application other than this one.
    virtual std::optional<platform::RunningApplication> lastTargetApp() const = 0;
    // Pastes the text into the target (or whatever is in front without one). Returns true
    // when the text was left on the clipboard for the user to paste, false when pasted.
    // May block the calling thread for up to about 0.6 s.
    virtual bool insertText(const QString& text, const std::optional<platform::RunningApplication>& target) = 0;
    // Puts the text on the clipboard and keeps it there.
    virtual void putOnClipboard(const QString& text) = 0;
    // Notes what the clipboard holds while the user dictates, so that the paste need not
    // read it on the way from the final text to the target (another program's large image
    // takes long to read). Reads only what changed since it last looked.
    virtual void rememberClipboard() = 0;

    // Whether the desktop lets this process read other windows and synthesize keys.
    virtual bool isProcessTrusted() const = 0;
    // Tells the user what is missing for that.
    virtual void promptForTrust() = 0;
};

// Chooses the profile for the application in front.
class ActiveProfileSource
{
public:
    virtual ~ActiveProfileSource() = default;

    virtual void matchActiveProfile() = 0;
    virtual std::optional<Profile> activeProfile() const = 0;
};

// The global dictation shortcut.
class DictationShortcut
{
public:
    virtual ~DictationShortcut() = default;

    // Registers the shortcut the settings describe; the callbacks come from the shortcut's
    // own event handling and may be called on any thread.
    virtual void registerShortcut(
        std::function<void()> onToggle, std::function<void()> onStartHold, std::function<void()> onStopHold)
        = 0;
    // Why the shortcut the settings describe could not be registered; nothing while it
    // is registered.
    virtual std::optional<QString> registrationError() const { return std::nullopt; }
    // The shortcut that works now; nothing while none is registered.
    virtual std::optional<RegisteredShortcut> registeredShortcut() const { return std::nullopt; }
    // Whether a shortcut (key code and modifier mask as stored) could be registered now,
    // while the current one stays registered: nothing when it could, or why not.
    virtual std::optional<QString> tryShortcut(std::uint32_t keyCode, std::uint32_t modifiers)
    {
        Q_UNUSED(keyCode)
        Q_UNUSED(modifiers)
        return std::nullopt;
    }
};

// The floating card that shows the running dictation.
class DictationOverlay
{
public:
    virtual ~DictationOverlay() = default;

    // Starts the card for a new dictation. A hide that an earlier finish() scheduled and
    // that has not run yet is cancelled: it must never take away the newer dictation's card.
    virtual void show(
        const QString& status, const std::optional<QString>& profileName, const std::optional<QString>& languageInfo)
        = 0;
    virtual void update(const QString& status) = 0;
    // Shows the outcome and hides the card after `delaySeconds`.
    virtual void finish(const QString& status, OverlayPhase phase, double delaySeconds) = 0;
    virtual void setTranscriptionText(const QString& text) = 0;
    // The card's stop button.
    virtual void setOnStop(std::function<void()> onStop) = 0;
};

// Rewrites or translates a transcript with a language model.
class LanguageModelProcessor
{
public:
    virtual ~LanguageModelProcessor() = default;

    virtual bool hasUsableKey() const = 0;
    // The model's reply, trimmed. Throws platform::LocalizedError on any failure.
    virtual QCoro::Task<QString> process(QString text, QString inputLanguage, QString outputLanguage,
        QString instruction, bool skipTranslation, QList<GlossaryEntry> glossary)
        = 0;
};

// Translation without a language model: DeepL with the user's key. The desktop offers no
// translation of its own.
class TextTranslator
{
public:
    virtual ~TextTranslator() = default;

    // The stored DeepL key; nothing when none is stored or the keyring did not answer.
    virtual QCoro::Task<std::optional<QString>> loadDeepLKey() = 0;
    // Whether a DeepL key is stored, as far as is known without waiting for the keyring:
    // false until it has been read (the first call has it read).
    virtual bool knowsDeepLKey() const = 0;
    // Calls `changed` on the main thread whenever what knowsDeepLKey() tells may have
    // changed (the key was read, stored or removed), while `context` lives.
    virtual void followDeepLKey(QObject* context, std::function<void()> changed) const = 0;
    // Nothing when DeepL gave no usable answer (logged by the translator).
    virtual QCoro::Task<std::optional<QString>> translateWithDeepL(
        QString text, QString sourceLanguage, QString targetLanguage, QString key)
        = 0;
};

}  // namespace quillorna
