/*
 * Translates between menu rows and a profile's two preset fields, aiPreset and customPresetID, and
 * carries out the edits of the custom preset list. Reads work out the profile's style anew from
 * the stored data. Two pieces of state live here only: whether a preset is being created, and
 * which one is being edited. Their signals tell the view to open or close its editor.
 */
#include "ui/ai-profiles/PresetPickerModel.h"

#include "settings/AppSettings.h"

#include <QHashFunctions>

#include <algorithm>

namespace quillorna {

// Compares just the field its kind uses. qHash takes the same fields, which keeps equal selections
// at equal hashes.
bool PresetSelection::operator==(const PresetSelection& other) const
{
    if (kind != other.kind) {
        return false;
    }
    switch (kind) {
    case Kind::builtIn:
        return preset == other.preset;
    case Kind::custom:
        return customPresetID == other.customPresetID;
    case Kind::newCustom:
        return true;
    }
    return false;
}

size_t qHash(const PresetSelection& selection, size_t seed) noexcept
{
    switch (selection.kind) {
    case PresetSelection::Kind::builtIn:
        return qHashMulti(seed, 0, rawValue(selection.preset));
    case PresetSelection::Kind::custom:
        return qHashMulti(seed, 1, selection.customPresetID);
    case PresetSelection::Kind::newCustom:
        return qHashMulti(seed, 2);
    }
    return seed;
}

PresetPickerModel::PresetPickerModel(ProfileBinding binding, QObject* parent)
    : QObject(parent)
    , m_binding(std::move(binding))
{
}

ProfileStyle PresetPickerModel::style() const
{
    const std::optional<Profile> profile = m_binding.profile();
    return profile ? profileStyle(*profile, m_binding.settings().customPresets()) : ProfileStyle {};
}

PresetSelection PresetPickerModel::currentSelection() const
{
    const ProfileStyle current = style();
    if (current.builtIn) {
        return PresetSelection::builtIn(*current.builtIn);
    }
    if (current.custom) {
        return PresetSelection::custom(current.custom->id);
    }
    return PresetSelection::builtIn(AIPreset::custom);
}

QList<CustomPreset> PresetPickerModel::customPresets() const
{
    return m_binding.settings().customPresets();
}

QString PresetPickerModel::instructionText() const
{
    return style().instruction;
}

std::optional<CustomPreset> PresetPickerModel::editablePreset() const
{
    return style().custom;
}

// Each update stores the list, so between the two the profile has the new preset with the old id.
void PresetPickerModel::choosePreset(AIPreset preset, std::optional<QUuid> customPresetID)
{
    m_binding.update([&](Profile& profile) {
        profile.aiPreset = preset;
        return true;
    });
    m_binding.update([&](Profile& profile) {
        profile.customPresetID = customPresetID;
        return true;
    });
}

void PresetPickerModel::applySelection(const PresetSelection& selection)
{
    switch (selection.kind) {
    case PresetSelection::Kind::builtIn:
        choosePreset(selection.preset, std::nullopt);
        break;
    case PresetSelection::Kind::custom:
        choosePreset(AIPreset::custom, selection.customPresetID);
        break;
    case PresetSelection::Kind::newCustom:
        setCreatingNew(true);
        break;
    }
}

void PresetPickerModel::editPreset(const CustomPreset& preset)
{
    setEditingPreset(preset);
}

void PresetPickerModel::cancelEditing()
{
    setEditingPreset(std::nullopt);
    setCreatingNew(false);
}

void PresetPickerModel::saveNewPreset(const CustomPreset& preset)
{
    AppSettings& settings = m_binding.settings();
    QList<CustomPreset> presets = settings.customPresets();
    presets.append(preset);
    settings.setCustomPresets(std::move(presets));
    // The preset is in the stored list before the profile names it, so looking up the profile's
    // style can find it.
    choosePreset(AIPreset::custom, preset.id);
    setCreatingNew(false);
}

void PresetPickerModel::saveEditedPreset(const CustomPreset& preset)
{
    AppSettings& settings = m_binding.settings();
    QList<CustomPreset> presets = settings.customPresets();
    const auto found = std::find_if(
        presets.begin(), presets.end(), [&](const CustomPreset& stored) { return stored.id == preset.id; });
    // A preset deleted in the meantime is not brought back; the edit just ends.
    if (found != presets.end()) {
        *found = preset;
        settings.setCustomPresets(std::move(presets));
    }
    setEditingPreset(std::nullopt);
}

void PresetPickerModel::deletePreset(QUuid id)
{
    AppSettings& settings = m_binding.settings();
    QList<CustomPreset> presets = settings.customPresets();
    presets.removeIf([&](const CustomPreset& preset) { return preset.id == id; });
    settings.setCustomPresets(std::move(presets));

    // Every profile that used it goes back to Clean & Correct.
    const qsizetype count = settings.profiles().size();
    // The list is read again for each index, as a write may have led to other changes, and the
    // index is checked in case the list has become shorter.
    for (qsizetype index = 0; index < count; ++index) {
        QList<Profile> profiles = settings.profiles();
        if (index >= profiles.size() || profiles.at(index).customPresetID != id) {
            continue;
        }
        profiles[index].customPresetID.reset();
        settings.setProfiles(profiles);
        // A profile that still held the id while on a built-in preset loses only the id and keeps
        // its preset.
        if (profiles.at(index).aiPreset == AIPreset::custom) {
            profiles[index].aiPreset = AIPreset::cleanCorrect;
            settings.setProfiles(profiles);
        }
    }
    if (m_binding.profile() && m_binding.profile()->customPresetID == id) {
        choosePreset(AIPreset::cleanCorrect, std::nullopt);
    }
    // These come last, as their signals make the view close its editor and read the stored data
    // again.
    setEditingPreset(std::nullopt);
    setCreatingNew(false);
}

// Signals on a real change only, so a repeated cancel is silent here.
void PresetPickerModel::setCreatingNew(bool creating)
{
    if (m_creatingNew != creating) {
        m_creatingNew = creating;
        emit creatingNewChanged(creating);
    }
}

// Signals at each call, also when nothing was being edited, so listeners must take repeats.
void PresetPickerModel::setEditingPreset(std::optional<CustomPreset> preset)
{
    m_editingPreset = std::move(preset);
    emit editingPresetChanged();
}

}  // namespace quillorna
