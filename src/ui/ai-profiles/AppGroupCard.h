#pragma once

#include "ui/ai-profiles/AppGroupCardModel.h"

#include "platform/Published.h"

#include <QFrame>
#include <QHash>

#include <functional>
#include <optional>

class QComboBox;
class QToolButton;
class QVBoxLayout;

namespace platform {
class Workspace;
}

namespace quillorna {

class AppSettings;
class ContactRow;

// Asks the user for an installed application; its identifier, or nothing when
// cancelled.
using ApplicationChooser = std::function<std::optional<QString>(QWidget* parent)>;

// One application of a profile's rules: the application menu, the folder and
// remove buttons, a contact row per rule and "Add another contact". Rows are
// kept by rule id and updated in place whenever the profiles change.
class AppGroupCard : public QFrame
{
    Q_OBJECT

public:
    AppGroupCard(AppSettings& settings, QUuid profileId, AppRuleGroup group, platform::Workspace& workspace,
        ApplicationChooser chooseApplication, QWidget* parent = nullptr);
    ~AppGroupCard() override;

    const AppRuleGroup& group() const { return m_model.group(); }
    // The same card shows a new grouping of its rules: rows of rules still in it
    // stay.
    void setGroup(AppRuleGroup group);

    QComboBox* applicationMenu() const { return m_applicationMenu; }
    QToolButton* browseButton() const { return m_browse; }
    QToolButton* removeButton() const { return m_remove; }
    QToolButton* addContactButton() const { return m_addContact; }
    QList<ContactRow*> contactRows() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh(const QList<Profile>& profiles);
    void fillApplicationMenu();
    void browseForApp();

    AppSettings& m_settings;
    QUuid m_profileId;
    platform::Workspace& m_workspace;
    ApplicationChooser m_chooseApplication;
    AppGroupCardModel m_model;
    QComboBox* m_applicationMenu;
    QToolButton* m_browse;
    QToolButton* m_remove;
    QToolButton* m_addContact;
    QVBoxLayout* m_rowsLayout;
    QHash<QUuid, ContactRow*> m_rows;
    platform::Subscription m_profilesSubscription;
};

}  // namespace quillorna
