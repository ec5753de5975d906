#pragma once

#include "ui/settings/SettingsPages.h"
#include "ui/settings/SettingsTab.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace quillorna {

class AppSettings;
class SidebarButton;

// The content of the settings window: the sidebar with one row per tab and, beside it,
// the page of the selected tab. A tab switch deletes the page shown and builds the new
// one from its factory, so every visit starts with fresh state; a tab without a factory
// shows an empty page with the tab's title.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 170;
    static constexpr QSize minimumContentSize {700, 500};

    SettingsView(AppSettings& settings, SettingsTab selectedTab, SettingsPages pages = {}, QWidget* parent = nullptr);
    ~SettingsView() override;

    AppSettings& settings() const { return m_settings; }
    SettingsTab selectedTab() const { return m_selectedTab; }
    // Selecting the tab already shown changes nothing.
    void selectTab(SettingsTab tab);

    QWidget* currentPage() const { return m_page; }
    SidebarButton* sidebarButton(SettingsTab tab) const { return m_buttons.value(tab); }
    QWidget* sidebar() const { return m_sidebar; }
    QWidget* detailPane() const { return m_detail; }

signals:
    void selectedTabChanged(SettingsTab tab);

private:
    QWidget* buildSidebar();
    void showPage();

    AppSettings& m_settings;
    SettingsPages m_pages;
    SettingsTab m_selectedTab;
    QHash<SettingsTab, SidebarButton*> m_buttons;
    QWidget* m_sidebar = nullptr;
    QWidget* m_detail = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_page;
};

}  // namespace quillorna
