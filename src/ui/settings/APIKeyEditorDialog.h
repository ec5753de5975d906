#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillorna {

class APIKeyRowModel;

// The key editor of an API key row: a window-modal dialog with a masked key field that
// Show and Hide switch, the key hint, and Save as the default button, disabled while the
// field is blank. A key the store refuses keeps the dialog open with the reason.
class APIKeyEditorDialog : public QDialog
{
    Q_OBJECT

public:
    APIKeyEditorDialog(APIKeyRowModel& model, QWidget* parent = nullptr);

    QLineEdit* keyField() const { return m_field; }
    QPushButton* showButton() const { return m_showButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* errorLabel() const { return m_error; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void fitHeight();

    APIKeyRowModel& m_model;
    QLineEdit* m_field = nullptr;
    QPushButton* m_showButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QLabel* m_error = nullptr;
};

}  // namespace quillorna
