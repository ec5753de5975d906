#pragma once

#include "ui/settings/DictationPageModel.h"
#include "ui/settings/SettingsPages.h"

#include <QWidget>

#include <memory>

namespace quillorna {

class AppSettings;

// Every settings page this build has, from the parts of the program that own them. The
// Dictation page asks the shortcut service why the shortcut could not be registered, and
// whether a recorded one can be.
SettingsPages allSettingsPages(ShortcutRegistration shortcutRegistration = {});

// The settings window: "Quillorna Settings", 750 x 520 (at least 700 x 500), showing the
// Dictation tab, centred on the screen. Not shown yet.
std::unique_ptr<QWidget> createSettingsWindow(AppSettings& settings, ShortcutRegistration shortcutRegistration = {});

}  // namespace quillorna
