/*
 * Hands the settings window one factory for each of two tabs rather than finished pages. The
 * Profiles factory passes in the shared services and the application picker; the AI & Language
 * page gets only the settings.
 */
#include "ui/ai-profiles/AIProfilesPages.h"

#include "pipeline/TranslationService.h"
#include "platform/Workspace.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/ai-profiles/ApplicationPickerDialog.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsPages.h"

namespace quillorna {

void addAIProfilesPages(SettingsPages& pages)
{
    pages.setFactory(SettingsTab::profiles, [](AppSettings& settings) -> QWidget* {
        return new ProfileSettingsView(
            settings, TranslationService::shared(), platform::Workspace::shared(), chooseApplicationBundleID);
    });
    pages.setFactory(
        SettingsTab::aiLanguage, [](AppSettings& settings) { return new AILanguageSettingsView(settings); });
}

}  // namespace quillorna
