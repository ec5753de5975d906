#pragma once

#include "ui/settings/DictationPageModel.h"

class QWidget;

namespace quillorna {

class AppSettings;
class SettingsPages;

// Gives the settings window the pages of the settings window's own part of the program:
// Dictation, Connections and About. The Dictation page asks the shortcut service why the
// shortcut could not be registered, and whether a recorded one can be.
void addSettingsWindowPages(SettingsPages& pages, ShortcutRegistration shortcutRegistration = {});

// The engine page on the program's own services: microphones, keyring and network.
QWidget* createEngineSettingsPage(AppSettings& settings);

}  // namespace quillorna
