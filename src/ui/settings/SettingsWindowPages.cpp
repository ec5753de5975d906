#include "ui/settings/SettingsWindowPages.h"

#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/SettingsPages.h"

namespace quillorna {

void addSettingsWindowPages(SettingsPages& pages)
{
    // The Dictation and About pages register their factories here too.
    pages.setFactory(SettingsTab::connections, [](AppSettings&) { return new ConnectionsSettingsView; });
}

}  // namespace quillorna
