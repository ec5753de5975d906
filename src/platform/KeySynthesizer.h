#pragma once

#include <QString>

namespace platform {

// Synthesizes the paste key press in whatever window has the keyboard.
class KeySynthesizer
{
public:
    virtual ~KeySynthesizer() = default;

    // Whether this session lets us synthesize keys for other applications at all.
    virtual bool canSynthesize() const = 0;
    // What the user would have to change when canSynthesize() is false, as a sentence.
    virtual QString whatIsMissing() const = 0;
    // Prepares the paste key events; false when they cannot be made (no key for V or
    // Control on the current layout, or no way to synthesize keys at all).
    virtual bool preparePasteShortcut() = 0;
    // Waits a moment for the user to let go of the shortcut's key, releases modifiers the
    // user still holds, then presses and releases Control+V, with the events the last
    // successful preparePasteShortcut() made.
    virtual void postPasteShortcut() = 0;

    static KeySynthesizer& shared();
};

}  // namespace platform
