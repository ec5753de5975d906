#pragma once

class QWidget;

namespace quillorna {

class AppSettings;
class SettingsPages;

// Gives the settings window the pages of the settings window's own part of the program:
// Dictation, Connections and About.
void addSettingsWindowPages(SettingsPages& pages);

// The engine page on the program's own services: microphones, keyring and network.
QWidget* createEngineSettingsPage(AppSettings& settings);

}  // namespace quillorna
