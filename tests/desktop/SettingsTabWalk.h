#pragma once

#include "PagesBuilt.h"

#include "app/SettingsWindow.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsView.h"

#include <QSize>
#include <QTest>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

namespace testing_support {

// The settings window as the program opens it, at `size` (else its smallest), shown tab by
// tab as a user sees each once its page has settled.
class SettingsTabWalk
{
public:
    explicit SettingsTabWalk(quillorna::AppSettings& settings, QSize size = QSize(750, 520))
        : m_window(quillorna::createSettingsWindow(settings))
    {
        m_window->show();
        m_window->resize(size.isValid() ? size : m_window->minimumSize());
        m_view = m_window->findChild<quillorna::SettingsView*>();
    }

    QWidget& window() const { return *m_window; }
    // Nothing when the window holds no settings view.
    quillorna::SettingsView* view() const { return m_view; }

    // Selects `tab` and waits until its page is built; on the Profiles tab `profile` is chosen,
    // so that its editor shows. False when the page never settles.
    [[nodiscard]] bool show(quillorna::SettingsTab tab, const std::optional<QUuid>& profile = std::nullopt) const
    {
        m_view->selectTab(tab);
        if (!pagesBuilt(*m_window)) {
            return false;
        }
        if (auto* profiles = qobject_cast<quillorna::ProfileSettingsView*>(m_view->currentPage());
            profiles && profile) {
            profiles->model().select(*profile);
        }
        QTest::qWait(50);
        return true;
    }

private:
    std::unique_ptr<QWidget> m_window;
    quillorna::SettingsView* m_view = nullptr;
};

}  // namespace testing_support
