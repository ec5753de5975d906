#pragma once

#include "ui/settings/KeychainProvider.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace quillorna {

class APIKeyEditorDialog;
class APIKeyRowModel;
class BusySpinner;
class StatusBadge;

// One credential entry: its icon, name and masked key, the buttons to add, test and
// remove the key, and the outcome of the last test. Reads the key again each time it is
// shown.
class APIKeyRow : public QWidget
{
    Q_OBJECT

public:
    APIKeyRow(KeychainProvider provider, std::optional<QString> nameOverride = std::nullopt, QWidget* parent = nullptr);

    APIKeyRowModel& model() const { return *m_model; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* statusLabel() const { return m_status; }
    StatusBadge* testBadge() const { return m_testBadge; }
    StatusBadge* fixedBadge() const { return m_fixedBadge; }
    QPushButton* testButton() const { return m_testButton; }
    QPushButton* removeButton() const { return m_removeButton; }
    QPushButton* addButton() const { return m_addButton; }
    // The key editor while it is open.
    APIKeyEditorDialog* editor() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    void openEditor();

    APIKeyRowModel* m_model;
    QLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    StatusBadge* m_testBadge = nullptr;
    StatusBadge* m_fixedBadge = nullptr;
    QPushButton* m_testButton = nullptr;
    BusySpinner* m_spinner = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QPointer<APIKeyEditorDialog> m_editor;
};

}  // namespace quillorna
