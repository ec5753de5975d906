/*
 * Shows one application's group of detection rules as a card and keeps it in step with the stored
 * profiles. Menu choices and button clicks go to the model, which edits the profile through its
 * binding; the handlers do not touch the widgets themselves. The widgets follow when the profile
 * observer calls refresh with the delivered list, or when the owner hands a new grouping to
 * setGroup. Rows are created and deleted in setGroup, while refresh updates, shows or hides the
 * rows that exist.
 */
#include "ui/ai-profiles/AppGroupCard.h"

#include "platform/InstalledApplications.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ContactRow.h"
#include "ui/ai-profiles/ContactRowModel.h"
#include "ui/settings/ControlCaption.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/Symbols.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillorna {
namespace {

// The menu reads the running applications afresh each time it opens.
class ApplicationMenu : public QComboBox
{
public:
    // Stores the callback without running it, so the card can pass a lambda over members that are
    // not initialised yet.
    ApplicationMenu(std::function<void()> fill, QWidget* parent)
        : QComboBox(parent)
        , m_fill(std::move(fill))
    {
    }

    void showPopup() override
    {
        // Filled before the base call, because the popup is laid out from the items present when
        // it opens.
        m_fill();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_fill;
};

}  // namespace

AppGroupCard::AppGroupCard(AppSettings& settings, QUuid profileId, AppRuleGroup group, platform::Workspace& workspace,
    ApplicationChooser chooseApplication, QWidget* parent)
    : QFrame(parent)
    , m_settings(settings)
    , m_profileId(profileId)
    , m_workspace(workspace)
    , m_chooseApplication(std::move(chooseApplication))
    , m_model(ProfileBinding(settings, profileId), std::move(group))
    , m_applicationMenu(new ApplicationMenu([this] { fillApplicationMenu(); }, this))
    , m_browse(new QToolButton(this))
    , m_remove(new QToolButton(this))
    , m_addContact(new QToolButton(this))
    , m_rowsLayout(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    auto* header = new QHBoxLayout;
    captionControl(QStringLiteral("App"), *m_applicationMenu);
    m_applicationMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    header->addWidget(m_applicationMenu);
    setSymbolIcon(m_browse, u"folder", 14, QPalette::ButtonText);
    m_browse->setAccessibleName(QStringLiteral("Browse applications"));
    m_browse->setToolTip(QStringLiteral("Browse the installed applications for any app"));
    header->addWidget(m_browse);
    header->addStretch(1);
    m_remove->setAutoRaise(true);
    setSymbolIcon(m_remove, u"xmark.circle.fill", 16, QPalette::ButtonText);
    m_remove->setAccessibleName(QStringLiteral("Remove app"));
    m_remove->setToolTip(QStringLiteral("Remove this app and all its contacts from this profile"));
    header->addWidget(m_remove);
    layout->addLayout(header);

    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    // Created without a parent in the initialiser list; from here the card's layout owns it, and
    // rows added later land between the header and the add button.
    layout->addLayout(m_rowsLayout);

    m_addContact->setText(QStringLiteral("Add another contact"));
    setSymbolIcon(m_addContact, u"plus.circle", 12, QPalette::ButtonText);
    m_addContact->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addContact->setAutoRaise(true);
    m_addContact->setFont(settingsFont(11));
    layout->addWidget(m_addContact, 0, Qt::AlignLeft);

    // Only a user's choice reaches the setter: filling the menu does not.
    connect(m_applicationMenu, &QComboBox::activated, this,
        [this](int index) { m_model.setApp(m_applicationMenu->itemData(index).toString()); });
    connect(m_browse, &QToolButton::clicked, this, &AppGroupCard::browseForApp);
    connect(m_remove, &QToolButton::clicked, this, [this] { m_model.removeApp(); });
    connect(m_addContact, &QToolButton::clicked, this, [this] { m_model.addContact(); });

    // The group parameter was moved into the model, so a copy of the model's own group is passed
    // back in. This builds the first rows and fills the menu.
    setGroup(m_model.group());
    // Told before the list is stored, so the rows read the delivered list.
    m_profilesSubscription = m_settings.observeProfiles([this](const QList<Profile>& profiles) { refresh(profiles); });
}

AppGroupCard::~AppGroupCard() = default;

// Follows ruleIDs, since the hash has no useful order. Rows hidden by refresh are included.
QList<ContactRow*> AppGroupCard::contactRows() const
{
    QList<ContactRow*> rows;
    for (const QUuid& id : m_model.group().ruleIDs) {
        if (ContactRow* row = m_rows.value(id)) {
            rows.append(row);
        }
    }
    return rows;
}

// Matches rows to rules by id. Going from rules 1 and 2 to rules 2 and 3 deletes the row of 1,
// keeps that of 2 with its widgets, and creates one for 3.
void AppGroupCard::setGroup(AppRuleGroup group)
{
    m_model.setGroup(std::move(group));
    const AppRuleGroup& current = m_model.group();

    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!current.ruleIDs.contains(it.key())) {
            // Deleting the widget also takes it out of the layout. The entry is erased right
            // after, so no dangling pointer stays in the hash, and erase supplies the next
            // iterator.
            delete it.value();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (const QUuid& id : current.ruleIDs) {
        ContactRow* row = m_rows.value(id);
        if (!row) {
            // The row becomes the owner of this model. The lambda copies the id, because the
            // reference into ruleIDs does not outlive the next change of group.
            row = new ContactRow(
                new ContactRowModel(ProfileBinding(m_settings, m_profileId), id, m_workspace),
                [this, id] { m_model.removeContact(id); }, this);
            m_rows.insert(id, row);
        }
        // In the group's order; a row already in place is not moved.
        m_rowsLayout->removeWidget(row);
        // Taking each row out and appending it again leaves the layout in ruleIDs order: with rows
        // 2, 1 and the order 1, 2, the first pass gives 2, 1 and the second 1, 2.
        m_rowsLayout->addWidget(row);
        // Set on kept rows too: when a second rule joins, the row that was alone needs its remove
        // button as well.
        row->setCanDelete(m_model.canDeleteContacts());
    }

    m_addContact->setEnabled(m_model.canAddContact());
    m_addContact->setToolTip(m_model.addContactToolTip());
    fillApplicationMenu();
    // New rows need their visibility settled now, without waiting for the next change of the
    // profiles.
    refresh(m_settings.profiles());
}

// When the profile itself is missing from the list, the rule lookup gives null for each row and
// they all hide. The rows stay in the hash until setGroup drops them.
void AppGroupCard::refresh(const QList<Profile>& profiles)
{
    const auto profile = std::find_if(
        profiles.cbegin(), profiles.cend(), [&](const Profile& profile) { return profile.id == m_profileId; });
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        ContactRow* row = it.value();
        const DetectionRule* rule = profile != profiles.cend() ? profile->detectionRule(it.key()) : nullptr;
        // A rule that is gone shows no row.
        row->setVisible(rule != nullptr);
        if (rule) {
            row->refresh(*rule);
        }
    }
}

void AppGroupCard::fillApplicationMenu()
{
    const QString current = m_model.group().appBundleIdentifier;
    // Clearing and selecting would emit currentIndexChanged; the blocker holds the menu's signals
    // back until the function returns.
    const QSignalBlocker quiet(m_applicationMenu);
    m_applicationMenu->clear();
    // Carries an empty identifier, so choosing it takes the application away from the group's
    // rules.
    m_applicationMenu->addItem(QStringLiteral("Select an app..."), QString());
    for (const AppMenuEntry& entry : availableApps(current, m_workspace, platform::installedApplications())) {
        m_applicationMenu->addItem(entry.name, entry.bundleId);
    }
    // availableApps lists the current identifier exactly as the rule spells it, so this
    // case-sensitive lookup can find it. Without an application the result is row 0, the
    // placeholder; max also turns a failed lookup's -1 into 0.
    m_applicationMenu->setCurrentIndex(std::max(0, m_applicationMenu->findData(current)));
}

void AppGroupCard::browseForApp()
{
    // A cancelled chooser returns nothing, which leaves the rules as they are. The top-level
    // window is passed as the dialog's parent instead of this card.
    if (const std::optional<QString> identifier = m_chooseApplication(window())) {
        m_model.setApp(*identifier);
    }
}

void AppGroupCard::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Text);
    // A faint share of the text colour darkens a light theme and lightens a dark one, so no colour
    // is fixed here.
    fill.setAlphaF(0.06);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, fill);
    QFrame::paintEvent(event);
}

}  // namespace quillorna
