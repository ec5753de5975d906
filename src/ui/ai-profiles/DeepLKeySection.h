#pragma once

#include "ui/settings/SettingsCard.h"

class QLabel;
class QPushButton;

namespace quillorna {

class AISettingsModel;
class BusyButton;
class KeyEntryRow;
class ResultLine;

// "DeepL Translation": the DeepL key field with save, test and remove, the save mark,
// the test's result line and the hints.
class DeepLKeySection : public SettingsCard
{
    Q_OBJECT

public:
    DeepLKeySection(AISettingsModel& model, QWidget* parent = nullptr);
    void refresh();

    QWidget* headingCheck() const { return m_headingCheck; }
    KeyEntryRow* keyRow() const { return m_keyRow; }
    QPushButton* saveButton() const { return m_save; }
    QWidget* savedMark() const { return m_saved; }
    QPushButton* removeButton() const { return m_remove; }
    QLabel* failureLabel() const { return m_failure; }
    ResultLine* resultLine() const { return m_result; }

private:
    AISettingsModel& m_model;
    QWidget* m_headingCheck;
    KeyEntryRow* m_keyRow;
    QPushButton* m_save;
    QWidget* m_saved;
    QPushButton* m_remove;
    QLabel* m_failure;
    ResultLine* m_result;
};

}  // namespace quillorna
