/*
 * Settles what a profile tells the language model. profileStyle tries its sources in a fixed order
 * (built-in preset, custom preset, default, own prompt) and takes built-in instructions from
 * presetInfo, which searches the table of builtInPresets. The rows are local statics built on
 * first use, so references to them outlast the call, while a ProfileStyle holds copies and does
 * not depend on the list passed in.
 */
#include "settings/PresetStyle.h"

#include "settings/Profile.h"

#include <algorithm>

namespace quillorna {

const QList<BuiltInPreset>& builtInPresets()
{
    static const QList<BuiltInPreset> table {
        {AIPreset::cleanCorrect, QStringLiteral("Clean & Correct"), QStringLiteral("text.badge.checkmark"),
            QStringLiteral("Fix grammar, punctuation, and remove filler words. Keep the original meaning and tone.")},
        {AIPreset::professional, QStringLiteral("Professional Tone"), QStringLiteral("briefcase"),
            QStringLiteral("Rephrase in a professional, polished tone suitable for business communication.")},
        {AIPreset::conciseSummary, QStringLiteral("Concise Summary"), QStringLiteral("doc.text"),
            QStringLiteral("Condense into a brief summary capturing the key points.")},
        {AIPreset::bulletPoints, QStringLiteral("Bullet Points"), QStringLiteral("list.bullet"),
            QStringLiteral("Restructure into clear, organized bullet points.")},
        {AIPreset::paragraphStructure, QStringLiteral("Paragraph Structure"), QStringLiteral("text.alignleft"),
            QStringLiteral("Organize into well-structured paragraphs with clear flow.")},
        {AIPreset::keyTakeaways, QStringLiteral("Key Takeaways"), QStringLiteral("star"),
            QStringLiteral("List the main takeaways and important points.")},
        {AIPreset::qaFormat, QStringLiteral("Q&A Format"), QStringLiteral("questionmark.circle"),
            QStringLiteral("Restructure into Q&A format, pairing questions with their answers.")},
        {AIPreset::actionItems, QStringLiteral("Action Items"), QStringLiteral("checklist"),
            QStringLiteral("List the actionable tasks and next steps mentioned.")},
    };
    return table;
}

const BuiltInPreset& presetInfo(AIPreset preset)
{
    // This row is kept apart because the table has none for it. It also answers for any other
    // value without a row, so a new preset needs its own or it shows as "Custom...".
    static const BuiltInPreset custom {
        AIPreset::custom, QStringLiteral("Custom..."), QStringLiteral("pencil"), QString()};
    const QList<BuiltInPreset>& table = builtInPresets();
    const auto found
        = std::find_if(table.cbegin(), table.cend(), [&](const BuiltInPreset& row) { return row.preset == preset; });
    return found == table.cend() ? custom : *found;
}

ProfileStyle profileStyle(const Profile& profile, const QList<CustomPreset>& customPresets)
{
    // A built-in preset wins even when customPresetID is still set.
    if (profile.aiPreset && *profile.aiPreset != AIPreset::custom) {
        return {profile.aiPreset, std::nullopt, presetInfo(*profile.aiPreset).instruction};
    }
    if (profile.customPresetID) {
        const auto found = std::find_if(customPresets.cbegin(), customPresets.cend(),
            [&](const CustomPreset& preset) { return preset.id == *profile.customPresetID; });
        // An id that matches no preset in the list falls through to the cases below.
        if (found != customPresets.cend()) {
            return {std::nullopt, *found, found->promptText};
        }
    }
    // A prompt of spaces alone counts as blank. With aiPreset unset, an unmatched custom id and
    // such a prompt, the result is Clean & Correct; with aiPreset set to custom, the same profile
    // gets its blank prompt as it stands.
    if (!profile.aiPreset && profile.tonePrompt.trimmed().isEmpty()) {
        return {AIPreset::cleanCorrect, std::nullopt, presetInfo(AIPreset::cleanCorrect).instruction};
    }
    return {std::nullopt, std::nullopt, profile.tonePrompt};
}

}  // namespace quillorna
