#include "ui/ai-profiles/ProfileSettingsView.h"

#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileDetailView.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int idRole = Qt::UserRole + 1;

// One profile in the list: its name, the applications it names, and "Default" for a
// profile without rules.
class ProfileRowWidget : public QWidget
{
public:
    explicit ProfileRowWidget(QWidget* parent)
        : QWidget(parent)
        , m_name(new QLabel(this))
        , m_applications(new QLabel(this))
        , m_default(new QLabel(QStringLiteral("Default"), this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 4, 6, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name->setTextFormat(Qt::PlainText);
        texts->addWidget(m_name);
        m_applications->setFont(settingsFont(11));
        setSecondaryForeground(m_applications);
        texts->addWidget(m_applications);
        layout->addLayout(texts, 1);
        m_default->setFont(settingsFont(10));
        const QColor blue = standardColors::blue();
        m_default->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 0.2); border-radius: 8px; "
                                                "padding: 2px 6px; }")
                                     .arg(blue.red())
                                     .arg(blue.green())
                                     .arg(blue.blue()));
        layout->addWidget(m_default, 0, Qt::AlignVCenter);
    }

    void show(const ProfileRow& row)
    {
        m_name->setText(row.name);
        QFont font = m_name->font();
        font.setWeight(row.isDefault ? QFont::DemiBold : QFont::Normal);
        m_name->setFont(font);
        m_fullApplicationLine = row.applicationLine;
        m_applications->setVisible(!row.applicationLine.isEmpty());
        m_default->setVisible(row.isDefault);
        elide();
    }

    // On the highlight of the selected row its texts read in the highlighted-text colour.
    void setSelected(bool selected)
    {
        m_name->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
        m_default->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
        if (selected) {
            m_applications->setForegroundRole(QPalette::HighlightedText);
        } else {
            setSecondaryForeground(m_applications);
        }
    }

    bool isSelected() const { return m_name->foregroundRole() == QPalette::HighlightedText; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        elide();
    }

private:
    // One line, cut with an ellipsis where the pane is too narrow.
    void elide()
    {
        const int width = qMax(40, m_applications->width());
        m_applications->setText(m_applications->fontMetrics().elidedText(m_fullApplicationLine, Qt::ElideRight, width));
        m_applications->setToolTip(m_fullApplicationLine);
    }

    QLabel* m_name;
    QLabel* m_applications;
    QLabel* m_default;
    QString m_fullApplicationLine;
};

// A "+" or "−" under the list, reached by Tab like any other button.
QToolButton* barButton(QStringView symbol, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(name);
    button->setToolTip(name);
    setSymbolIcon(button, symbol, 14, QPalette::ButtonText);
    return button;
}

// What a screen reader says for a row: the name, the applications, and whether it is the
// default profile.
QString accessibleRowText(const ProfileRow& row)
{
    QStringList parts {row.name};
    if (!row.applicationLine.isEmpty()) {
        parts.append(row.applicationLine);
    }
    if (row.isDefault) {
        parts.append(QStringLiteral("Default"));
    }
    return parts.join(QStringLiteral(", "));
}

}  // namespace

ProfileSettingsView::ProfileSettingsView(AppSettings& settings, const TextTranslator& translator,
    platform::Workspace& workspace, ApplicationChooser chooseApplication, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_settings(settings)
    , m_translator(translator)
    , m_workspace(workspace)
    , m_chooseApplication(std::move(chooseApplication))
    , m_model(new ProfileListModel(settings, workspace, this))
    , m_list(new QListWidget)
    , m_add(nullptr)
    , m_remove(nullptr)
    , m_detailPane(new QWidget)
    , m_detailLayout(new QStackedLayout(m_detailPane))
    , m_placeholder(new QWidget)
{
    setChildrenCollapsible(false);
    auto* listPane = new QWidget(this);
    listPane->setMinimumWidth(160);
    listPane->setMaximumWidth(220);
    auto* listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_list->setParent(listPane);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setAccessibleName(QStringLiteral("Profile list"));
    listLayout->addWidget(m_list, 1);
    listLayout->addWidget(settingsDivider(listPane));
    auto* bar = new QWidget(listPane);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 8, 8, 8);
    m_add = barButton(u"plus", QStringLiteral("Add profile"), bar);
    m_remove = barButton(u"minus", QStringLiteral("Remove profile"), bar);
    barLayout->addWidget(m_add);
    barLayout->addWidget(m_remove);
    barLayout->addStretch(1);
    listLayout->addWidget(bar);
    addWidget(listPane);

    auto* placeholderLayout = new QVBoxLayout(m_placeholder);
    placeholderLayout->addStretch(1);
    auto* icon = new QLabel(m_placeholder);
    setSymbol(icon, u"person.crop.circle", 40, QPalette::PlaceholderText);
    placeholderLayout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new QLabel(QStringLiteral("Select a profile"), m_placeholder);
    setSecondaryForeground(text);
    placeholderLayout->addWidget(text, 0, Qt::AlignHCenter);
    placeholderLayout->addStretch(1);
    m_detailLayout->addWidget(m_placeholder);
    addWidget(m_detailPane);
    setStretchFactor(1, 1);
    // The list keeps its width as the window changes size; narrow enough that at the smallest
    // window the editor's pickers show their texts whole.
    setSizes({160, 590});

    // The list's own selection, by mouse or keyboard (arrows, Space), chooses the profile, and
    // Return on the current row does; the view only ever selects what the model has chosen,
    // with the list's signals held.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = m_list->selectedItems();
        if (!chosen.isEmpty()) {
            m_model->select(chosen.constFirst()->data(idRole).toUuid());
        }
    });
    connect(m_list, &QListWidget::itemActivated, this,
        [this](QListWidgetItem* item) { m_model->select(item->data(idRole).toUuid()); });
    connect(m_add, &QToolButton::clicked, m_model, &ProfileListModel::addProfile);
    connect(m_remove, &QToolButton::clicked, this, [this] {
        // The keyboard goes to the list, onto the profile chosen next: a second Space on Remove
        // would delete that one too, and once Remove is disabled Qt hands its focus on to the
        // next control of the window (the sidebar, where Space switches the page).
        if (m_remove->hasFocus()) {
            m_list->setFocus(Qt::OtherFocusReason);
        }
        m_model->deleteSelectedProfile();
    });
    connect(m_model, &ProfileListModel::selectionChanged, this, &ProfileSettingsView::showSelection);
    m_profilesSubscription = m_settings.observeProfiles([this](const QList<Profile>&) { scheduleRefresh(); });
    refresh();
}

ProfileSettingsView::~ProfileSettingsView() = default;

void ProfileSettingsView::scheduleRefresh()
{
    // Settings tell before they store: look once they have.
    if (!m_refreshPending) {
        m_refreshPending = true;
        QMetaObject::invokeMethod(this, &ProfileSettingsView::refresh, Qt::QueuedConnection);
    }
}

void ProfileSettingsView::refresh()
{
    m_refreshPending = false;
    const QList<ProfileRow> rows = m_model->rows();
    bool sameProfiles = m_list->count() == rows.size();
    for (int index = 0; sameProfiles && index < rows.size(); ++index) {
        sameProfiles = m_list->item(index)->data(idRole).toUuid() == rows.at(index).id;
    }
    if (!sameProfiles) {
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (const ProfileRow& row : rows) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(idRole, row.id);
            auto* widget = new ProfileRowWidget(m_list);
            m_list->setItemWidget(item, widget);
        }
    }
    for (int index = 0; index < rows.size(); ++index) {
        auto* widget = static_cast<ProfileRowWidget*>(m_list->itemWidget(m_list->item(index)));
        widget->show(rows.at(index));
        m_list->item(index)->setSizeHint(widget->sizeHint());
        m_list->item(index)->setData(Qt::AccessibleTextRole, accessibleRowText(rows.at(index)));
    }
    showSelection();
}

void ProfileSettingsView::showSelection()
{
    const std::optional<QUuid> selected = m_model->selectedProfileID();
    {
        const QSignalBlocker quiet(m_list);
        m_list->clearSelection();
        for (int index = 0; index < m_list->count(); ++index) {
            const bool isSelected = selected && m_list->item(index)->data(idRole).toUuid() == *selected;
            if (isSelected) {
                m_list->setCurrentRow(index);
            }
            static_cast<ProfileRowWidget*>(m_list->itemWidget(m_list->item(index)))->setSelected(isSelected);
        }
    }
    m_remove->setEnabled(m_model->canDeleteSelectedProfile());

    const std::optional<Profile> profile = m_model->selectedProfile();
    // A new editor only for another profile; the same one keeps its fields and focus.
    if (m_editor && (!profile || m_editor->model().binding().profileId() != profile->id)) {
        m_detailLayout->removeWidget(m_editor);
        m_editor->deleteLater();
        m_editor = nullptr;
    }
    if (profile && !m_editor) {
        m_editor = new ProfileDetailView(
            ProfileBinding(m_settings, profile->id), m_translator, m_workspace, m_chooseApplication, m_detailPane);
        m_detailLayout->addWidget(m_editor);
    }
    m_detailLayout->setCurrentWidget(m_editor ? static_cast<QWidget*>(m_editor) : m_placeholder);
}

}  // namespace quillorna
