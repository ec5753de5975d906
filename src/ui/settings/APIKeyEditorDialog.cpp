#include "ui/settings/APIKeyEditorDialog.h"

#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/KeyEntryWidget.h"
#include "ui/settings/RunButton.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {
namespace {

constexpr int dialogWidth = 420;

}  // namespace

APIKeyEditorDialog::APIKeyEditorDialog(APIKeyRowModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
{
    setWindowTitle(model.editorTitle());
    setWindowModality(Qt::WindowModal);
    setFixedWidth(dialogWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto* title = new QLabel(model.editorTitle(), this);
    title->setFont(settingsFont(16, QFont::DemiBold));
    column->addWidget(title);

    auto* hint = new QLabel(model.keyHint(), this);
    hint->setFont(settingsFont(12));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    setSecondaryForeground(hint);
    column->addWidget(hint);

    // The dialog's own buttons save and cancel; the entry is the field, Show and the refusal.
    m_entry = new KeyEntryWidget({.save = false, .test = false, .storedMark = false}, this);
    m_entry->setPlaceholder(model.keyHint());
    m_entry->setSubject(model.provider().displayName());
    column->addWidget(m_entry);

    m_storageNote = new QLabel(this);
    m_storageNote->setFont(settingsFont(11));
    setSecondaryForeground(m_storageNote);
    column->addWidget(m_storageNote);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setAutoDefault(false);
    m_saveButton = new RunButton(QStringLiteral("Save"), this);
    m_saveButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);

    connect(m_entry, &KeyEntryWidget::edited, &m_model, &APIKeyRowModel::setEditorKey);
    connect(m_entry, &KeyEntryWidget::revealToggled, &m_model, &APIKeyRowModel::toggleShowKey);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, &m_model, &APIKeyRowModel::save);
    connect(&m_model, &APIKeyRowModel::saved, this, &QDialog::accept);
    connect(&m_model, &APIKeyRowModel::changed, this, &APIKeyEditorDialog::sync);
    sync();
}

QLineEdit* APIKeyEditorDialog::keyField() const
{
    return m_entry->field();
}

QPushButton* APIKeyEditorDialog::showButton() const
{
    return m_entry->revealButton();
}

QLabel* APIKeyEditorDialog::errorLabel() const
{
    return m_entry->failureLabel();
}

void APIKeyEditorDialog::sync()
{
    m_entry->setState({
        .text = m_model.editorKey(),
        .revealed = m_model.showKey(),
        .failure = m_model.saveError(),
    });
    m_saveButton->setEnabled(m_model.canSave());
    const std::optional<QString> note = m_model.storageNote();
    m_storageNote->setText(note.value_or(QString()));
    m_storageNote->setVisible(note.has_value());
    fitHeight();
}

// The width stays; the height grows with the lines its texts wrap to.
void APIKeyEditorDialog::fitHeight()
{
    layout()->activate();
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(dialogWidth)
                                                 : layout()->totalSizeHint().height());
}

void APIKeyEditorDialog::showEvent(QShowEvent* event)
{
    // Polished by now: the fonts the texts are measured in are the ones they are drawn in.
    fitHeight();
    QDialog::showEvent(event);
}

// Every way out (Save, Cancel, Escape, the window's close button) ends the editing.
void APIKeyEditorDialog::done(int result)
{
    m_model.editorClosed();
    QDialog::done(result);
}

}  // namespace quillorna
