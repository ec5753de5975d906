/*
 * Turns one snapshot of the dictation state into the menu's texts and the tray's symbol name,
 * keeping no state of its own between calls.
 */
#include "app/StatusMenuModel.h"

#include "ui/settings/ShortcutText.h"

namespace quillorna {

StatusMenuState describeStatusMenu(const StatusMenuInput& input)
{
    StatusMenuState state;
    const QString ready = QStringLiteral("Ready");
    state.statusLine = input.hasManager ? input.statusText : ready;
    // Both warnings replace only a plain "Ready", so they are tested before the profile is
    // appended: "Ready | Work (EN)" would no longer compare equal. The engine warning wins when
    // both apply.
    if (input.engineThatCannotTranscribe && !input.isDictating && state.statusLine == ready) {
        state.statusLine = *input.engineThatCannotTranscribe + QStringLiteral(" cannot transcribe in this build");
    } else if (input.shortcutNotRegistered && !input.isDictating && state.statusLine == ready) {
        state.statusLine = noShortcutStatus;
    }
    if (input.hasManager && input.profileName) {
        state.statusLine
            += QStringLiteral(" | %1 (%2)").arg(*input.profileName, input.profileOutputLanguageCode.toUpper());
    }
    // Assigned last, so a notice drops the profile suffix too.
    if (input.notice) {
        state.statusLine = *input.notice;
    }
    // Without a manager, isDictating cannot switch the title or the icon.
    const bool dictating = input.hasManager && input.isDictating;
    state.toggleTitle = dictating ? QStringLiteral("Stop Dictation") : QStringLiteral("Start Dictation");
    if (input.hasManager && input.registeredShortcut) {
        state.toggleShortcut = input.registeredShortcut;
        state.toggleShortcutText = shortcutText(input.registeredShortcut->keyCode, input.registeredShortcut->modifiers);
    }
    state.lastDictationItemsEnabled = input.lastDictationAvailable;
    state.iconSymbol = dictating ? statusSymbols::dictating : statusSymbols::idle;
    return state;
}

}  // namespace quillorna
