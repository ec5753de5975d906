#pragma once

#include "ui/settings/SettingsTab.h"

#include <QHash>

#include <functional>

class QWidget;

namespace quillorna {

class AppSettings;

// Builds the page of one tab, afresh on every call; the caller owns the widget.
using SettingsPageFactory = std::function<QWidget*(AppSettings& settings)>;

// The page factories of the settings window, one per tab. The application fills it from
// the subsystems that own the pages, so the window itself depends on none of them.
class SettingsPages
{
public:
    void setFactory(SettingsTab tab, SettingsPageFactory factory);
    bool hasFactory(SettingsTab tab) const;
    // A new page, or nullptr when no factory was given for the tab.
    QWidget* build(SettingsTab tab, AppSettings& settings) const;

private:
    QHash<SettingsTab, SettingsPageFactory> m_factories;
};

}  // namespace quillorna
