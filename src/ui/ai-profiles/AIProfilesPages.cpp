#include "ui/ai-profiles/AIProfilesPages.h"

#include "ui/settings/SettingsPages.h"

namespace quillorna {

void addAIProfilesPages(SettingsPages& pages)
{
    // The Profiles and AI & Language pages register their factories here.
    Q_UNUSED(pages);
}

}  // namespace quillorna
