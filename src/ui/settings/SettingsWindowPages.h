#pragma once

namespace quillorna {

class SettingsPages;

// Gives the settings window the pages of the settings window's own part of the program:
// Dictation, Connections and About.
void addSettingsWindowPages(SettingsPages& pages);

}  // namespace quillorna
