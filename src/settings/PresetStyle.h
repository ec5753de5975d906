#pragma once

#include "settings/AIPreset.h"
#include "settings/CustomPreset.h"

#include <QList>
#include <QString>

#include <optional>

namespace quillorna {

struct Profile;

// How a built-in post-processing preset is shown, and the instruction it gives the
// language model.
struct BuiltInPreset {
    AIPreset preset;
    QString displayName;
    QString symbolName;
    QString instruction;
};

// The eight built-in presets in menu order (`custom` is none of them).
const QList<BuiltInPreset>& builtInPresets();
// The row of a built-in preset; `custom` has the name "Custom...", the symbol "pencil" and
// no instruction.
const BuiltInPreset& presetInfo(AIPreset preset);

// The style a profile's post-processing uses: a built-in preset, one of the user's custom
// presets, or else the profile's own older instruction. What the profile pages show and
// what the language model receives both come from here, so they never disagree.
struct ProfileStyle {
    // Set for a built-in preset.
    std::optional<AIPreset> builtIn;
    // Set for an existing custom preset.
    std::optional<CustomPreset> custom;
    // What the language model is told; with neither of the above, the profile's own
    // instruction, shown as it is sent.
    QString instruction;
};

// A built-in preset is that preset. `custom` or no preset, with a custom preset that
// exists, is that custom preset. No preset and a blank own instruction is Clean & Correct.
// Anything else (an older own instruction, or `custom` without its preset) is the
// profile's own instruction.
ProfileStyle profileStyle(const Profile& profile, const QList<CustomPreset>& customPresets);

}  // namespace quillorna
