/*
 * Builds the dialog that writes or changes a custom preset, together with its rule for saving and
 * its delete question. The dialog works on its own copy in m_preset: an edit of either field is
 * written there first, then refresh() derives the title, the buttons and the length note from it.
 * The result leaves through one of three callbacks. Save and a confirmed Delete call theirs and
 * then accept(), while Cancel runs through reject().
 */
#include "ui/ai-profiles/CustomPresetEditor.h"

#include "pipeline/Graphemes.h"
#include "pipeline/LLMPrompt.h"
#include "settings/Palette.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillorna {

// The raw text is tested, so a name of one space counts as editing although customPresetCanSave()
// refuses it.
bool customPresetIsEditing(const CustomPreset& preset)
{
    return !preset.name.isEmpty() || !preset.promptText.isEmpty();
}

bool customPresetCanSave(const CustomPreset& preset)
{
    // Line breaks count as blank too: an instruction of only line breaks says nothing.
    return !preset.name.trimmed().isEmpty() && !preset.promptText.trimmed().isEmpty();
}

// Builds the question without showing it; the caller owns the box and has to run it.
std::unique_ptr<QMessageBox> deleteConfirmation(QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Delete this preset?"),
        QStringLiteral("Delete this preset?"), QMessageBox::NoButton, parent);
    box->setInformativeText(QStringLiteral("Profiles using this preset will switch to Clean & Correct."));
    box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

namespace {

// Blocks in exec() until the user answers. Cancel, Escape and closing the box all give false,
// because only a click on Delete matches confirm.
bool askToDelete(QWidget* parent)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Delete this preset?"), QStringLiteral("Delete this preset?"),
        QMessageBox::NoButton, parent);
    box.setInformativeText(QStringLiteral("Profiles using this preset will switch to Clean & Correct."));
    QPushButton* confirm = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == confirm;
}

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(settingsFont(11, QFont::Medium));
    return label;
}

}  // namespace

// Members are initialised in the order the header declares them, so m_preset already holds the
// preset when the two fields take their text from it; the parameter has been moved from and must
// not be read there. The callbacks are called without a check, so each needs a target.
CustomPresetEditor::CustomPresetEditor(CustomPreset preset, std::function<void(const CustomPreset&)> onSave,
    std::function<void(QUuid)> onDelete, std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent)
    , confirmDelete(askToDelete)
    , m_preset(std::move(preset))
    , m_onSave(std::move(onSave))
    , m_onDelete(std::move(onDelete))
    , m_onCancel(std::move(onCancel))
    , m_title(new QLabel(this))
    , m_name(new QLineEdit(m_preset.name, this))
    , m_prompt(new QPlainTextEdit(m_preset.promptText, this))
    , m_delete(new QPushButton(QStringLiteral("Delete"), this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_save(new QPushButton(QStringLiteral("Save"), this))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(500);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    m_title->setFont(settingsFont(17, QFont::DemiBold));
    layout->addWidget(m_title);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(4);
    nameBlock->addWidget(fieldLabel(QStringLiteral("Name"), this));
    m_name->setPlaceholderText(QStringLiteral("e.g. Email tone, Slack casual, Bullet points punchy"));
    nameBlock->addWidget(m_name);
    layout->addLayout(nameBlock);

    auto* promptBlock = new QVBoxLayout;
    promptBlock->setSpacing(4);
    promptBlock->addWidget(fieldLabel(QStringLiteral("Prompt"), this));
    m_prompt->setMinimumHeight(100);
    m_prompt->setMaximumHeight(200);
    // Tab moves on to the next control instead of putting a tab character into the prompt.
    m_prompt->setTabChangesFocus(true);
    promptBlock->addWidget(m_prompt);
    auto* hint = new QLabel(QStringLiteral("This prompt is appended to the dictation cleanup instructions. Examples: "
                                           "\"Rewrite as a polite German email\", \"Convert to Slack-style casual "
                                           "English\"."),
        this);
    hint->setWordWrap(true);
    hint->setFont(settingsFont(10));
    setSecondaryForeground(hint);
    promptBlock->addWidget(hint);
    m_lengthNote = new QLabel(QStringLiteral("Only the first %1 characters of the prompt reach the language model.")
                                  .arg(maxPromptStyleLength),
        this);
    m_lengthNote->setWordWrap(true);
    m_lengthNote->setFont(settingsFont(10));
    setTextColor(m_lengthNote, Palette::statusWarning());
    promptBlock->addWidget(m_lengthNote);
    layout->addLayout(promptBlock);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);
    // Push buttons in a dialog are auto-default from the start and would take over as the default
    // while focused. With that off, Enter in the name field goes to Save.
    for (QPushButton* button : {m_delete, m_cancel}) {
        button->setAutoDefault(false);
    }
    m_save->setAutoDefault(false);
    m_save->setDefault(true);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_preset.name = text;
        refresh();
    });
    connect(m_prompt, &QPlainTextEdit::textChanged, this, [this] {
        m_preset.promptText = m_prompt->toPlainText();
        refresh();
    });
    // The preset goes out as typed, with outer white space kept.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (customPresetCanSave(m_preset)) {
            m_onSave(m_preset);
            accept();
        }
    });
    connect(m_cancel, &QPushButton::clicked, this, &CustomPresetEditor::reject);
    // Only the id is handed on. A declined question leaves the dialog open with the edits intact.
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (confirmDelete(this)) {
            m_onDelete(m_preset.id);
            accept();
        }
    });
    // Sets the first title and button states. It has to come last, because refresh() uses
    // m_lengthNote, which is null until the body creates it.
    refresh();
}

// QDialog also calls this for Escape and for closing the window, so m_onCancel covers those too.
// The callback runs while the dialog is still open.
void CustomPresetEditor::reject()
{
    m_onCancel();
    QDialog::reject();
}

void CustomPresetEditor::refresh()
{
    const bool editing = customPresetIsEditing(m_preset);
    m_title->setText(editing ? QStringLiteral("Edit Custom Preset") : QStringLiteral("New Custom Preset"));
    m_delete->setVisible(editing);
    m_save->setEnabled(customPresetCanSave(m_preset));
    // Counts graphemes after trimming, so trailing line breaks do not bring up the note. A prompt
    // of exactly maxPromptStyleLength still fits.
    m_lengthNote->setVisible(graphemeCount(m_preset.promptText.trimmed()) > maxPromptStyleLength);
}

}  // namespace quillorna
