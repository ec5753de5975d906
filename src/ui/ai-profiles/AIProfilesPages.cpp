#include "ui/ai-profiles/AIProfilesPages.h"

#include "ui/ai-profiles/AISettingsView.h"
#include "ui/settings/SettingsPages.h"

namespace quillorna {

void addAIProfilesPages(SettingsPages& pages)
{
    // The Profiles and AI & Language pages register their factories here.
    pages.setFactory(
        SettingsTab::aiLanguage, [](AppSettings& settings) { return new AILanguageSettingsView(settings); });
}

}  // namespace quillorna
