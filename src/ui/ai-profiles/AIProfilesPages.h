#pragma once

namespace quillorna {

class SettingsPages;

// Gives the settings window the pages of this part of the program: Profiles and
// AI & Language.
void addAIProfilesPages(SettingsPages& pages);

}  // namespace quillorna
