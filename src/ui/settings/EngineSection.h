#pragma once

#include "settings/EngineChoices.h"
#include "ui/settings/EngineSettingsLabels.h"
#include "ui/settings/ModelPicker.h"
#include "ui/settings/SettingsCard.h"

#include <QVBoxLayout>

class QComboBox;
class QLabel;

namespace quillorna {

// One engine's section of the engine page: a card headed by the engine's title and the badge
// that says whether the engine is the active default.
class EngineSection : public SettingsCard
{
public:
    STTEngineType engine() const { return m_engine; }
    QLabel* badge() const { return m_badge; }
    // The badge as the active default (in orange when this build cannot run the engine) or
    // as an engine for the profiles that override the default.
    void showBadge(bool active);

protected:
    // The card's content is a column with `spacing`, the title and badge at its top.
    EngineSection(STTEngineType engine, const QString& title, int spacing, QWidget* parent);

    // A row of the picker's title and the picker, as wide as the card.
    void addPickerRow(const QString& title, QComboBox* picker);
    // The picker row of a model enumeration with the chosen model's description under it;
    // a choice goes to `store` and the description follows it.
    template <typename Model>
    void addModelRow(const QString& title, Model current, const std::function<void(Model)>& store)
    {
        QLabel* description = engineLabels::caption(modelChoice(current).description, this);
        addPickerRow(title,
            modelPicker<Model>(
                current,
                [store, description](Model model) {
                    store(model);
                    description->setText(modelChoice(model).description);
                },
                this));
        contentLayout()->addWidget(description);
    }

private:
    STTEngineType m_engine;
    bool m_active = false;
    QLabel* m_badge = nullptr;
};

}  // namespace quillorna
