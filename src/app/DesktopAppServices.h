#pragma once

#include "app/AppDelegate.h"

namespace quillorna {

// The application delegate's services on the real desktop: the shared settings, theme,
// stores and updater, the tray, and the dictation manager wired to the desktop's keyboard,
// workspace, overlay and engines.
AppDelegate::Services desktopAppDelegateServices();

}  // namespace quillorna
