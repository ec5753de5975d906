#pragma once

#include "settings/RawValueEnum.h"

#include <QString>

namespace quillorna {

// The tabs of the settings window, in the order of its sidebar. The raw value is the title.
enum class SettingsTab { dictation, profiles, connections, aiLanguage, about };

template <> struct RawValueCases<SettingsTab> {
    static constexpr bool hasJsonForm = false;
    static constexpr std::array table {
        std::pair {SettingsTab::dictation, std::string_view("Dictation")},
        std::pair {SettingsTab::profiles, std::string_view("Profiles")},
        std::pair {SettingsTab::connections, std::string_view("Connections")},
        std::pair {SettingsTab::aiLanguage, std::string_view("AI & Language")},
        std::pair {SettingsTab::about, std::string_view("About")},
    };
};

// The symbol name of the tab's sidebar icon.
QString settingsTabIcon(SettingsTab tab);

}  // namespace quillorna
