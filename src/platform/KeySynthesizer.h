#pragma once

#include <QString>

namespace platform {

// The keys that paste in a window. Terminals take Control+V as a key of their own.
enum class PasteKeys {
    // Control+V: most applications.
    controlV,
    // Control+Shift+V: terminals, which paste the clipboard with it.
    controlShiftV,
    // Shift+Insert: terminals whose keyboard pastes only the primary selection (xterm).
    shiftInsert,
};

// "Ctrl+V", "Ctrl+Shift+V" or "Shift+Insert".
QString pasteKeysName(PasteKeys keys);

// Synthesizes the paste key press in whatever window has the keyboard.
class KeySynthesizer
{
public:
    virtual ~KeySynthesizer() = default;

    // Whether this session lets us synthesize keys for other applications at all.
    virtual bool canSynthesize() const = 0;
    // What the user would have to change when canSynthesize() is false, as a sentence.
    virtual QString whatIsMissing() const = 0;
    // Prepares the events of the paste keys; false when they cannot be made (a key missing
    // from the current layout, or no way to synthesize keys at all).
    virtual bool preparePasteShortcut(PasteKeys keys) = 0;
    // Waits a moment for the user to let go of the shortcut's key, releases modifiers the
    // user still holds, then presses and releases the paste keys, with the events the last
    // successful preparePasteShortcut() made.
    virtual void postPasteShortcut() = 0;

    static KeySynthesizer& shared();
};

}  // namespace platform
