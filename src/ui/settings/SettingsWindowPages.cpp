#include "ui/settings/SettingsWindowPages.h"

#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/SettingsPages.h"

namespace quillorna {

void addSettingsWindowPages(SettingsPages& pages)
{
    // The Dictation and Connections pages register their factories here.
    pages.setFactory(SettingsTab::about, makeAboutSettingsPage);
}

}  // namespace quillorna
