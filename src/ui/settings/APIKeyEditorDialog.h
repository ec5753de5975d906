#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillorna {

class APIKeyRowModel;
class KeyEntryWidget;

// The key editor of an API key row: a window-modal dialog with a masked key field that
// Show and Hide switch, the key hint, and Save as the default button, disabled while the
// field is blank. A key the store refuses keeps the dialog open with the reason.
class APIKeyEditorDialog : public QDialog
{
    Q_OBJECT

public:
    APIKeyEditorDialog(APIKeyRowModel& model, QWidget* parent = nullptr);

    QLineEdit* keyField() const;
    QPushButton* showButton() const;
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* errorLabel() const;
    // Where the key goes; hidden while that would not be true.
    QLabel* storageNoteLabel() const { return m_storageNote; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void fitHeight();

    APIKeyRowModel& m_model;
    KeyEntryWidget* m_entry = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_storageNote = nullptr;
};

}  // namespace quillorna
