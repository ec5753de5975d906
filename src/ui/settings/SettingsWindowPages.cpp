#include "ui/settings/SettingsWindowPages.h"

#include "ui/settings/SettingsPages.h"

namespace quillorna {

void addSettingsWindowPages(SettingsPages& pages)
{
    // The Dictation, Connections and About pages register their factories here.
    Q_UNUSED(pages);
}

}  // namespace quillorna
