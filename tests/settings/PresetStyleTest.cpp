// The one rule for which post-processing style a profile uses, shown by the profile
// pages and sent to the language model.

#include "settings/PresetStyle.h"
#include "settings/Profile.h"

#include "support/QtPrinters.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using quillorna::AIPreset;
using quillorna::CustomPreset;
using quillorna::Profile;

// Written out instead of being fetched from the preset table, so that an accidental change to the
// text sent to the model fails the test.
const QString cleanCorrect
    = QStringLiteral("Fix grammar, punctuation, and remove filler words. Keep the original meaning and tone.");

// A built-in preset wins over everything else in the profile. Next comes a custom preset that can
// be found, then the profile's own instruction. With no preset chosen and a blank instruction, the
// clean-up style is used.
TEST(PresetStyleTest, EachProfileShowsTheStyleItSends)
{
    const CustomPreset pirate {QUuid::createUuid(), QStringLiteral("Pirate"), QStringLiteral("Talk like a pirate.")};
    // An id that no preset in the list carries, as left behind when a preset is deleted.
    const QUuid missing = QUuid::createUuid();
    struct Case {
        const char* name;
        std::optional<AIPreset> aiPreset;
        std::optional<QUuid> customPresetID;
        QString tonePrompt;
        std::optional<AIPreset> builtIn;
        bool custom;
        QString instruction;
    };
    // The last row shows the one way to get an empty instruction: the preset is explicitly custom,
    // but there is neither a preset to find nor an own text, and the clean-up default does not
    // step in.
    const QList<Case> cases {
        {"new profile", std::nullopt, std::nullopt, "", AIPreset::cleanCorrect, false, cleanCorrect},
        {"blank own instruction", std::nullopt, std::nullopt, " \n", AIPreset::cleanCorrect, false, cleanCorrect},
        {"built-in", AIPreset::bulletPoints, pirate.id, "Be brief.", AIPreset::bulletPoints, false,
            "Restructure into clear, organized bullet points."},
        {"custom", AIPreset::custom, pirate.id, "Be brief.", std::nullopt, true, "Talk like a pirate."},
        {"no preset, custom id", std::nullopt, pirate.id, "", std::nullopt, true, "Talk like a pirate."},
        {"older own instruction", std::nullopt, std::nullopt, "Be brief.", std::nullopt, false, "Be brief."},
        {"no preset, missing custom", std::nullopt, missing, "", AIPreset::cleanCorrect, false, cleanCorrect},
        {"custom without its preset", AIPreset::custom, missing, "Be brief.", std::nullopt, false, "Be brief."},
        {"custom without any preset", AIPreset::custom, std::nullopt, "", std::nullopt, false, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Profile profile;
        profile.aiPreset = testCase.aiPreset;
        profile.customPresetID = testCase.customPresetID;
        profile.tonePrompt = testCase.tonePrompt;
        const quillorna::ProfileStyle style = quillorna::profileStyle(profile, {pirate});
        EXPECT_EQ(style.builtIn, testCase.builtIn);
        EXPECT_EQ(style.custom.has_value(), testCase.custom);
        EXPECT_EQ(style.instruction, testCase.instruction);
    }
}

TEST(PresetStyleTest, TheBuiltInPresetsAreTheEightStylesInMenuOrderEachWithItsOwnText)
{
    QList<AIPreset> order;
    QSet<QString> names;
    QSet<QString> instructions;
    for (const quillorna::BuiltInPreset& row : quillorna::builtInPresets()) {
        order.append(row.preset);
        names.insert(row.displayName);
        instructions.insert(row.instruction);
        // Compares addresses, so presetInfo() must hand out the table row itself and not a copy.
        EXPECT_EQ(&quillorna::presetInfo(row.preset), &row);
    }
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(order,
        (QList<AIPreset> {AIPreset::cleanCorrect, AIPreset::professional, AIPreset::conciseSummary,
            AIPreset::bulletPoints, AIPreset::paragraphStructure, AIPreset::keyTakeaways, AIPreset::qaFormat,
            AIPreset::actionItems}));
    // Sets drop duplicates, so a size of 8 means that no two styles share a name.
    EXPECT_EQ(names.size(), 8);
    EXPECT_EQ(instructions.size(), 8);
    // The custom entry is absent from the built-in list, yet presetInfo() must still answer for
    // it. Its instruction is empty because the text comes from the profile or its custom preset.
    EXPECT_EQ(quillorna::presetInfo(AIPreset::custom).displayName, QStringLiteral("Custom..."));
    EXPECT_EQ(quillorna::presetInfo(AIPreset::custom).symbolName, QStringLiteral("pencil"));
    EXPECT_TRUE(quillorna::presetInfo(AIPreset::custom).instruction.isEmpty());
}

}  // namespace
