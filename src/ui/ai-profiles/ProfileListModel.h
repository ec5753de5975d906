#pragma once

#include "settings/Profile.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace platform {
class Workspace;
}

namespace quillorna {

class AppSettings;

// The name under which the profile list shows an application: the known table's, else the
// running application's, else the identifier.
QString appDisplayName(const QString& bundleIdentifier, const platform::Workspace& workspace);

// One row of the profile list.
struct ProfileRow {
    QUuid id;
    QString name;
    // A profile without rules applies wherever no other does.
    bool isDefault = false;
    // The names of the applications its rules name, sorted, joined by ", ".
    QString applicationLine;
};

// The Profiles page's list: the rows, the selection, and adding and removing profiles.
class ProfileListModel : public QObject
{
    Q_OBJECT

public:
    ProfileListModel(AppSettings& settings, platform::Workspace& workspace, QObject* parent = nullptr);

    QList<ProfileRow> rows() const;
    static ProfileRow rowFor(const Profile& profile, const platform::Workspace& workspace);

    const std::optional<QUuid>& selectedProfileID() const { return m_selected; }
    // The selected profile as stored now; nothing when none is selected or it is gone.
    std::optional<Profile> selectedProfile() const;
    void select(const std::optional<QUuid>& id);

    void addProfile();
    // The last profile without rules is never removed.
    bool canDeleteSelectedProfile() const;
    void deleteSelectedProfile();

signals:
    void selectionChanged();

private:
    AppSettings& m_settings;
    platform::Workspace& m_workspace;
    std::optional<QUuid> m_selected;
};

}  // namespace quillorna
