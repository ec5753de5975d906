#pragma once

#include "pipeline/LLMProvider.h"
#include "ui/settings/KeyEntryWidget.h"

#include <QList>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace quillorna {

class AISettingsModel;
class BusyButton;
class ResultLine;

// The sections of the AI & Language page that choose and reach the language model. Each
// binds to the page model: its controls call the model, and refresh() shows the model's
// state in place.

// "Provider": one radio button per provider side by side, then the chosen provider's
// symbol and description.
class ProviderSection : public QWidget
{
    Q_OBJECT

public:
    ProviderSection(AISettingsModel& model, QWidget* parent = nullptr);
    void refresh();

    QButtonGroup* buttons() const { return m_buttons; }
    QLabel* descriptionLabel() const { return m_description; }

private:
    AISettingsModel& m_model;
    QButtonGroup* m_buttons;
    QLabel* m_symbol;
    QLabel* m_description;
};

// How to run Ollama on this computer; shown in place of the key section for Ollama.
QWidget* localSetupSection(QWidget* parent);

// "<provider> API Key": the key field, "Save Key", the saved mark, "Remove" and the hints.
class ApiKeySection : public QWidget
{
    Q_OBJECT

public:
    ApiKeySection(AISettingsModel& model, QWidget* parent = nullptr);
    void refresh();

    KeyEntryWidget* keyRow() const { return m_keyRow; }
    QPushButton* saveButton() const { return m_keyRow->saveButton(); }
    QPushButton* removeButton() const { return m_keyRow->removeButton(); }
    QWidget* savedMark() const { return m_keyRow->storedMark(); }
    QLabel* failureLabel() const { return m_keyRow->failureLabel(); }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* storageNoteLabel() const { return m_storageNote; }

private:
    AISettingsModel& m_model;
    QLabel* m_heading;
    KeyEntryWidget* m_keyRow;
    QLabel* m_hint;
    QLabel* m_storageNote = nullptr;
};

// "Model": the current provider's models as "name — detail".
class ModelSection : public QWidget
{
    Q_OBJECT

public:
    ModelSection(AISettingsModel& model, QWidget* parent = nullptr);
    void refresh();

    QComboBox* picker() const { return m_picker; }

private:
    AISettingsModel& m_model;
    QComboBox* m_picker;
    // The models the picker lists; it is filled again only when they change.
    QList<LLMModel> m_listed;
};

// "Test Connection": the test button and the result line.
class ConnectionTestSection : public QWidget
{
    Q_OBJECT

public:
    ConnectionTestSection(AISettingsModel& model, QWidget* parent = nullptr);
    void refresh();

    BusyButton* testButton() const { return m_test; }
    ResultLine* resultLine() const { return m_result; }

private:
    AISettingsModel& m_model;
    BusyButton* m_test;
    ResultLine* m_result;
};

}  // namespace quillorna
