#pragma once

#include "ui/settings/DictationPageModel.h"
#include "ui/settings/SettingsPages.h"

#include <QWidget>

#include <memory>

namespace quillorna {

class AppSettings;

// Every settings page this build has, from the parts of the program that own them. The
// Dictation page shows why the shortcut could not be registered, asking the function.
SettingsPages allSettingsPages(DictationPageModel::RegistrationError shortcutRegistrationError = {});

// The settings window: "Quillorna Settings", 750 x 520 (at least 700 x 500), showing the
// Dictation tab, centred on the screen. Not shown yet.
std::unique_ptr<QWidget> createSettingsWindow(
    AppSettings& settings, DictationPageModel::RegistrationError shortcutRegistrationError = {});

}  // namespace quillorna
