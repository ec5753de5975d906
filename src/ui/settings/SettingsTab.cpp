/*
 * Pairs each tab with a fixed icon symbol name, in a switch without a default so that compilers
 * can warn of an unhandled tab.
 */
#include "ui/settings/SettingsTab.h"

namespace quillorna {

QString settingsTabIcon(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::dictation:
        return QStringLiteral("waveform");
    case SettingsTab::profiles:
        return QStringLiteral("person.crop.rectangle.stack");
    case SettingsTab::connections:
        return QStringLiteral("link");
    case SettingsTab::aiLanguage:
        return QStringLiteral("sparkles");
    case SettingsTab::about:
        return QStringLiteral("info.circle");
    }
    // Reached only by a value that is no enumerator; the result is a null string.
    return {};
}

}  // namespace quillorna
