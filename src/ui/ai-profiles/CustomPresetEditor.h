#pragma once

#include "settings/CustomPreset.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QMessageBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quillorna {

// A preset that has any text is being edited rather than created.
bool customPresetIsEditing(const CustomPreset& preset);
// Both the name and the instruction hold more than white space.
bool customPresetCanSave(const CustomPreset& preset);

// "Delete this preset?" with Delete and Cancel, Cancel being the default.
std::unique_ptr<QMessageBox> deleteConfirmation(QWidget* parent);

// The sheet for writing or changing a custom preset. It edits its own copy; Save, the
// confirmed Delete and Cancel hand the outcome to the callbacks.
class CustomPresetEditor : public QDialog
{
    Q_OBJECT

public:
    CustomPresetEditor(CustomPreset preset, std::function<void(const CustomPreset&)> onSave,
        std::function<void(QUuid)> onDelete, std::function<void()> onCancel, QWidget* parent = nullptr);

    const CustomPreset& preset() const { return m_preset; }
    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* promptField() const { return m_prompt; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    // Shown once the prompt is longer than what reaches the language model.
    QLabel* lengthNote() const { return m_lengthNote; }

    // Asks "Delete this preset?"; true when the user confirmed. Tests replace it.
    std::function<bool(QWidget* parent)> confirmDelete;

    void reject() override;

private:
    void refresh();

    CustomPreset m_preset;
    std::function<void(const CustomPreset&)> m_onSave;
    std::function<void(QUuid)> m_onDelete;
    std::function<void()> m_onCancel;
    QLabel* m_title;
    QLineEdit* m_name;
    QPlainTextEdit* m_prompt;
    QPushButton* m_delete;
    QPushButton* m_cancel;
    QPushButton* m_save;
    QLabel* m_lengthNote = nullptr;
};

}  // namespace quillorna
