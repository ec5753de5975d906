#pragma once

#include "ui/settings/DictationPageModel.h"

class QWidget;

namespace quillorna {

class AppSettings;
class SettingsPages;

// Gives the settings window the pages of the settings window's own part of the program:
// Dictation, Connections and About. The Dictation page asks the function why the shortcut
// could not be registered.
void addSettingsWindowPages(SettingsPages& pages, DictationPageModel::RegistrationError shortcutRegistrationError = {});

// The engine page on the program's own services: microphones, keyring and network.
QWidget* createEngineSettingsPage(AppSettings& settings);

}  // namespace quillorna
