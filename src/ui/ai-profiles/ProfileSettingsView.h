#pragma once

#include "ui/ai-profiles/AppGroupCard.h"

#include "platform/Published.h"

#include <QSplitter>

class QListWidget;
class QStackedLayout;
class QToolButton;

namespace quillorna {

class ProfileDetailView;
class ProfileListModel;
class TextTranslator;

// The Profiles page: the list of profiles with "+" and "−" beside the editor of the
// selected one. Nothing is selected when the page is built.
class ProfileSettingsView : public QSplitter
{
    Q_OBJECT

public:
    ProfileSettingsView(AppSettings& settings, const TextTranslator& translator, platform::Workspace& workspace,
        ApplicationChooser chooseApplication, QWidget* parent = nullptr);
    ~ProfileSettingsView() override;

    ProfileListModel& model() const { return *m_model; }
    QListWidget* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }
    // The editor of the selected profile; nothing while the placeholder shows.
    ProfileDetailView* editor() const { return m_editor; }
    QWidget* placeholder() const { return m_placeholder; }

    // Shows the profiles as stored now.
    void refresh();

private:
    void showSelection();
    void scheduleRefresh();

    AppSettings& m_settings;
    const TextTranslator& m_translator;
    platform::Workspace& m_workspace;
    ApplicationChooser m_chooseApplication;
    ProfileListModel* m_model;
    QListWidget* m_list;
    QToolButton* m_add;
    QToolButton* m_remove;
    QWidget* m_detailPane;
    QStackedLayout* m_detailLayout;
    QWidget* m_placeholder;
    ProfileDetailView* m_editor = nullptr;
    bool m_refreshPending = false;
    platform::Subscription m_profilesSubscription;
};

}  // namespace quillorna
