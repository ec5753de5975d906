#pragma once

#include "pipeline/RegisteredShortcut.h"

#include <QString>

#include <optional>

namespace quillorna {

// What the tray menu's status line, its Start/Stop item, its last-dictation items and the
// tray icon show, decided from the dictation state alone so it can be checked without a
// display.
struct StatusMenuInput {
    // Whether the dictation manager exists yet (it is made one turn after start-up).
    bool hasManager = false;
    QString statusText;
    bool isDictating = false;
    // The active profile's name and output language code, when one applies.
    std::optional<QString> profileName;
    QString profileOutputLanguageCode;
    // Whether the last-dictation store holds a non-empty text.
    bool lastDictationAvailable = false;
    // The name of the engine the next dictation would use, when that engine cannot
    // transcribe in this build.
    std::optional<QString> engineThatCannotTranscribe;
    // The shortcut service could not register the dictation shortcut.
    bool shortcutNotRegistered = false;
    // The registered dictation shortcut, when one is.
    std::optional<RegisteredShortcut> registeredShortcut;
    // What became of the menu's own last action (a paste that found no window), shown in
    // place of the status until the dictation state next changes.
    std::optional<QString> notice;
};

struct StatusMenuState {
    QString statusLine;
    QString toggleTitle;
    bool lastDictationItemsEnabled = false;
    // The symbol name of the tray icon.
    QString iconSymbol;
    // The shortcut that starts and stops dictation from any window, and beside the
    // Start/Stop title the way Linux desktops write it ("F5", "Ctrl+Shift+D", "Right
    // Ctrl"); nothing and empty while none is registered.
    std::optional<RegisteredShortcut> toggleShortcut;
    QString toggleShortcutText;

    friend bool operator==(const StatusMenuState&, const StatusMenuState&) = default;
};

// Where the shortcut is changed, in the settings window's own words.
inline const QString noShortcutStatus
    = QStringLiteral("No shortcut registered: change it in Settings \u2192 Dictation");

namespace statusSymbols {
inline const QString idle = QStringLiteral("waveform");
inline const QString dictating = QStringLiteral("waveform.badge.mic");
}  // namespace statusSymbols

// "Ready" without a manager; the manager's status with " | <profile> (<OUTPUT>)" when a
// profile applies, where "<engine> cannot transcribe in this build" stands in for an idle
// "Ready" when the next dictation's engine cannot, else noShortcutStatus when no shortcut
// is registered; a notice instead of any of these; "Stop Dictation" only while a
// dictation runs, beside it the registered shortcut, if any.
StatusMenuState describeStatusMenu(const StatusMenuInput& input);

}  // namespace quillorna
