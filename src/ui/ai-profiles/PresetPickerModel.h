#pragma once

#include "settings/CustomPreset.h"
#include "settings/PresetStyle.h"
#include "ui/ai-profiles/ProfileBinding.h"

#include <QObject>

#include <optional>

namespace quillorna {

// A row of the preset menu: a built-in preset, a custom one, or "+ New custom preset…".
struct PresetSelection {
    enum class Kind { builtIn, custom, newCustom };

    Kind kind = Kind::builtIn;
    AIPreset preset = AIPreset::cleanCorrect;
    QUuid customPresetID;

    static PresetSelection builtIn(AIPreset preset) { return {Kind::builtIn, preset, {}}; }
    static PresetSelection custom(QUuid id) { return {Kind::custom, AIPreset::custom, id}; }
    static PresetSelection newCustom() { return {Kind::newCustom, AIPreset::custom, {}}; }

    bool operator==(const PresetSelection& other) const;
};

size_t qHash(const PresetSelection& selection, size_t seed = 0) noexcept;

// The post-processing preset of one profile: which row the menu shows, what the box under
// it says, and what choosing, creating, editing and deleting presets write.
class PresetPickerModel : public QObject
{
    Q_OBJECT

public:
    explicit PresetPickerModel(ProfileBinding binding, QObject* parent = nullptr);

    // The profile's row; a profile whose own instruction is sent selects no row, shown as
    // the built-in selection of `custom`, which the menu does not have.
    PresetSelection currentSelection() const;
    // What the language model is told for this profile, shown under the menu.
    QString instructionText() const;
    // The custom preset the box offers to edit, if the profile uses one.
    std::optional<CustomPreset> editablePreset() const;

    // A built-in or custom row is two writes of the profile; the new-preset row opens the
    // editor and writes nothing.
    void applySelection(const PresetSelection& selection);

    void editPreset(const CustomPreset& preset);
    void cancelEditing();
    void saveNewPreset(const CustomPreset& preset);
    void saveEditedPreset(const CustomPreset& preset);
    void deletePreset(QUuid id);

    bool isCreatingNew() const { return m_creatingNew; }
    const std::optional<CustomPreset>& editingPreset() const { return m_editingPreset; }
    QList<CustomPreset> customPresets() const;

signals:
    void creatingNewChanged(bool creating);
    void editingPresetChanged();

private:
    ProfileStyle style() const;
    void setCreatingNew(bool creating);
    void setEditingPreset(std::optional<CustomPreset> preset);
    void choosePreset(AIPreset preset, std::optional<QUuid> customPresetID);

    ProfileBinding m_binding;
    std::optional<CustomPreset> m_editingPreset;
    bool m_creatingNew = false;
};

}  // namespace quillorna

Q_DECLARE_METATYPE(quillorna::PresetSelection)
