#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillorna {

class CloudKeyBlockModel;
class KeyEntryWidget;

// The key field with its stored-key mark, Save and Test, the test's outcome and where to
// get a key.
class CloudKeyBlock : public QWidget
{
    Q_OBJECT

public:
    // Takes `model` over. `service` names the key's field and buttons ("Deepgram").
    CloudKeyBlock(CloudKeyBlockModel* model, const QString& service, const QString& caption, QWidget* parent = nullptr);

    CloudKeyBlockModel& model() const { return *m_model; }
    QLineEdit* keyField() const;
    QWidget* storedMark() const;
    QPushButton* saveButton() const;
    QPushButton* testButton() const;
    QLabel* statusLabel() const;

    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    CloudKeyBlockModel* m_model;
    KeyEntryWidget* m_entry;
};

}  // namespace quillorna
