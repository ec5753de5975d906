/*
 * Lays out the editor for one rule's contact filter and connects it to its model. Typed text goes
 * to the model, which writes the rule, and the row shows the stored rule whenever refresh is
 * called. Detection takes a second path: the model signals that titles are on offer, the row opens
 * a popover, and its closing is reported back so that both agree on whether it is open.
 */
#include "ui/ai-profiles/ContactRow.h"

#include "settings/DetectionRule.h"
#include "ui/ai-profiles/ContactRowModel.h"
#include "ui/ai-profiles/TitlePickerPopover.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StandardColors.h"
#include "ui/settings/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillorna {

ContactRow::ContactRow(ContactRowModel* model, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_filter(new QLineEdit(this))
    , m_detect(new QPushButton(QStringLiteral("Detect"), this))
    , m_remove(new QToolButton(this))
    , m_caption(new QLabel(this))
{
    // As a child object the model is deleted by the base class, after this class's destructor body
    // has run.
    m_model->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* fieldRow = new QHBoxLayout;
    // The hint that a blank name matches any chat is the field's tooltip: the whole sentence
    // does not fit a narrow window.
    m_filter->setPlaceholderText(QStringLiteral("Contact name (optional)"));
    m_filter->setToolTip(QStringLiteral("Leave blank to match any chat"));
    m_filter->setAccessibleDescription(m_filter->toolTip());
    m_filter->setFont(settingsFont(13));
    m_filter->setAccessibleName(QStringLiteral("Contact name"));
    fieldRow->addWidget(m_filter, 1);

    m_detect->setToolTip(QStringLiteral("Open the target app first, then click Detect"));
    m_detect->setFont(settingsFont(11));
    fieldRow->addWidget(m_detect);

    m_remove->setAutoRaise(true);
    m_remove->setToolTip(QStringLiteral("Remove this contact from the profile"));
    setSymbolIcon(m_remove, u"minus.circle.fill", 16, QPalette::ButtonText);
    m_remove->setAccessibleName(QStringLiteral("Remove contact"));
    // Hidden until the card calls setCanDelete, which knows how many rules the application has.
    m_remove->hide();
    fieldRow->addWidget(m_remove);
    layout->addLayout(fieldRow);

    m_caption->setFont(settingsFont(10));
    setTextColor(m_caption, standardColors::blue());
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);

    // textEdited is emitted for the user's edits but not for setText, so refresh cannot write the
    // filter back to the settings.
    connect(m_filter, &QLineEdit::textEdited, m_model, &ContactRowModel::setContactFilter);
    connect(m_detect, &QPushButton::clicked, m_model, &ContactRowModel::detect);
    connect(m_remove, &QToolButton::clicked, this, [onDelete] { onDelete(); });
    connect(m_model, &ContactRowModel::titlePickerShownChanged, this, &ContactRow::showTitlePicker);

    if (const std::optional<DetectionRule> rule = m_model->rule()) {
        refresh(*rule);
    }
}

ContactRow::~ContactRow()
{
    // The popover goes with its row, without telling a row that is half gone.
    if (m_picker) {
        m_picker->disconnect(this);
        delete m_picker;
    }
}

void ContactRow::setCanDelete(bool canDelete)
{
    m_remove->setVisible(canDelete);
}

void ContactRow::refresh(const DetectionRule& rule)
{
    // Only a real difference replaces the text, so typing keeps its cursor.
    if (m_filter->text() != rule.contactFilter) {
        // setText moves the cursor to the end. When the user's own typing comes back through the
        // settings, the texts are equal and this is skipped.
        m_filter->setText(rule.contactFilter);
    }
    m_detect->setEnabled(!rule.appBundleIdentifier.isEmpty());
    const QString caption = ContactRowModel::captionFor(rule.contactFilter);
    m_caption->setText(caption);
    // A hidden label takes no room in the layout, so a row with a blank filter is shorter.
    m_caption->setVisible(!caption.isEmpty());
}

void ContactRow::showTitlePicker(bool shown)
{
    if (!shown) {
        if (m_picker) {
            // The pointer is left alone here; the handler of the closed signal clears it.
            m_picker->close();
        }
        return;
    }
    delete m_picker;
    m_picker = new TitlePickerPopover(
        m_model->detectedTitles(), [this](const QString& title) { m_model->selectTitle(title); }, this);
    // The popover is captured by value, so a late signal from an earlier one does not clear its
    // successor.
    connect(m_picker, &TitlePickerPopover::closed, this, [this, picker = m_picker] {
        if (m_picker == picker) {
            // Cleared before the model is told: dismissTitles may signal back into
            // showTitlePicker(false), which then finds no popover to close a second time.
            m_picker = nullptr;
            m_model->dismissTitles();
        }
    });
    m_picker->popUp(m_detect);
}

}  // namespace quillorna
