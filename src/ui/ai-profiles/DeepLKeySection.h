#pragma once

#include "ui/settings/KeyEntryWidget.h"
#include "ui/settings/SettingsCard.h"

namespace quillorna {

class AISettingsModel;

// "DeepL Translation": the DeepL key field with save, test and remove, the save mark,
// the test's result line and the hints.
class DeepLKeySection : public SettingsCard
{
    Q_OBJECT

public:
    DeepLKeySection(AISettingsModel& model, QWidget* parent = nullptr);
    void refresh();

    QWidget* headingCheck() const { return m_headingCheck; }
    KeyEntryWidget* keyRow() const { return m_keyRow; }
    QPushButton* saveButton() const { return m_keyRow->saveButton(); }
    BusyButton* testButton() const { return m_keyRow->testButton(); }
    QWidget* savedMark() const { return m_keyRow->storedMark(); }
    QPushButton* removeButton() const { return m_keyRow->removeButton(); }
    QLabel* failureLabel() const { return m_keyRow->failureLabel(); }
    QLabel* storageNoteLabel() const { return m_storageNote; }
    ResultLine* resultLine() const { return m_keyRow->resultLine(); }

private:
    AISettingsModel& m_model;
    QWidget* m_headingCheck;
    KeyEntryWidget* m_keyRow;
    QLabel* m_storageNote = nullptr;
};

}  // namespace quillorna
