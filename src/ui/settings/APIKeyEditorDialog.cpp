#include "ui/settings/APIKeyEditorDialog.h"

#include "ui/settings/APIKeyRowModel.h"
#include "ui/settings/KeyField.h"
#include "ui/settings/SettingsStyle.h"
#include "ui/settings/StatusBadge.h"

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

    auto* fieldRow = new QHBoxLayout;
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(model.keyHint());
    m_field->setFont(settingsMonospaceFont(13));
    takeKeysWhole(m_field);
    m_field->setText(model.editorKey());
    m_field->setAccessibleName(QStringLiteral("API key"));
    m_showButton = new QPushButton(this);
    m_showButton->setFlat(true);
    m_showButton->setAutoDefault(false);
    fieldRow->addWidget(m_field, 1);
    fieldRow->addWidget(m_showButton);
    column->addLayout(fieldRow);

    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setFont(settingsFont(12));
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, StatusBadge::color(StatusBadge::Status::error));
    m_error->setPalette(errorPalette);
    column->addWidget(m_error);

    auto* storage = new QLabel(QStringLiteral("Stored securely in your desktop's keyring."), this);
    storage->setFont(settingsFont(11));
    setSecondaryForeground(storage);
    column->addWidget(storage);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setAutoDefault(false);
    m_saveButton = new QPushButton(QStringLiteral("Save"), this);
    m_saveButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textEdited, &m_model, &APIKeyRowModel::setEditorKey);
    connect(m_showButton, &QPushButton::clicked, &m_model, &APIKeyRowModel::toggleShowKey);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        m_model.save();
        if (!m_model.isEditing()) {
            accept();
        }
    });
    connect(&m_model, &APIKeyRowModel::changed, this, &APIKeyEditorDialog::sync);
    sync();
}

void APIKeyEditorDialog::sync()
{
    m_field->setEchoMode(m_model.showKey() ? QLineEdit::Normal : QLineEdit::Password);
    m_showButton->setText(m_model.showKey() ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_saveButton->setEnabled(m_model.canSave());
    const std::optional<QString> error = m_model.saveError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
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
