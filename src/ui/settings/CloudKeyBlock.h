#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;

namespace quillorna {

class CloudKeyBlockModel;

// The key field with its stored-key mark, Save and Test, the test's outcome and where to
// get a key.
class CloudKeyBlock : public QWidget
{
    Q_OBJECT

public:
    // Takes `model` over.
    CloudKeyBlock(
        CloudKeyBlockModel* model, const QString& placeholder, const QString& caption, QWidget* parent = nullptr);

    CloudKeyBlockModel& model() const { return *m_model; }
    QLineEdit* keyField() const { return m_field; }
    QLabel* storedMark() const { return m_stored; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* testButton() const { return m_test; }
    QLabel* statusLabel() const { return m_status; }

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CloudKeyBlockModel* m_model;
    QLineEdit* m_field;
    QLabel* m_stored;
    QPushButton* m_save;
    QPushButton* m_test;
    QProgressBar* m_busy;
    QWidget* m_statusRow;
    QLabel* m_statusIcon;
    QLabel* m_status;
};

}  // namespace quillorna
