// The preset menu's selection, what it writes, and the life of custom presets.

#include "ProfileEditingFixture.h"

#include "ui/ai-profiles/PresetPickerModel.h"

#include "support/QtPrinters.h"

#include <QSet>

namespace {

using profile_editing_test::ProfileEditingFixture;
using quillorna::AIPreset;
using quillorna::CustomPreset;
using quillorna::PresetPickerModel;
using quillorna::PresetSelection;

// A profile with no preset, no custom id and no tone prompt falls back to this text, as the "new
// profile" case below shows.
const QString cleanCorrect
    = QStringLiteral("Fix grammar, punctuation, and remove filler words. Keep the original meaning and tone.");

// The picker is bound to the fixture's first profile. The pirate preset gets a new id for each
// test and is unknown to the settings until a test passes it to setCustomPresets().
class PresetPickerModelTest : public ProfileEditingFixture
{
protected:
    // Replaces all three style fields in one update, so no value from an earlier case survives;
    // leaving out tonePrompt clears it. The count is zeroed afterwards, so that only the picker's
    // own writes are counted.
    void setStyle(std::optional<AIPreset> preset, std::optional<QUuid> customId, const QString& tonePrompt = {})
    {
        binding().update([&](quillorna::Profile& profile) {
            profile.aiPreset = preset;
            profile.customPresetID = customId;
            profile.tonePrompt = tonePrompt;
            return true;
        });
        profileWrites = 0;
    }

    // Reads the profile afresh through a new binding, so the profile must still be in the
    // settings' list.
    quillorna::Profile edited() const { return *binding().profile(); }

    const CustomPreset pirate {QUuid::createUuid(), QStringLiteral("Pirate"), QStringLiteral("Talk like a pirate.")};
    PresetPickerModel picker {binding()};
};

TEST_F(PresetPickerModelTest, SelectionsAreEqualAndHashEqualByKindAndPayload)
{
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(PresetSelection::builtIn(AIPreset::qaFormat), PresetSelection::builtIn(AIPreset::qaFormat));
    EXPECT_NE(PresetSelection::builtIn(AIPreset::qaFormat), PresetSelection::builtIn(AIPreset::professional));
    EXPECT_EQ(PresetSelection::custom(id), PresetSelection::custom(id));
    EXPECT_NE(PresetSelection::custom(id), PresetSelection::custom(QUuid::createUuid()));
    // newCustom() is the request to start a preset, while builtIn(AIPreset::custom) is what a
    // profile with its own instruction resolves to. If they were equal, such a profile would seem
    // to have chosen the new-preset row.
    EXPECT_NE(PresetSelection::newCustom(), PresetSelection::builtIn(AIPreset::custom));
    EXPECT_EQ(qHash(PresetSelection::custom(id)), qHash(PresetSelection::custom(id)));
    // QSet relies on both hash and equality, so the two newCustom() values collapse into one and
    // three entries give a size of 2.
    EXPECT_EQ((QSet<PresetSelection> {PresetSelection::newCustom(), PresetSelection::newCustom(),
                   PresetSelection::builtIn(AIPreset::bulletPoints)})
                  .size(),
        2);
}

TEST_F(PresetPickerModelTest, TheSelectionAndTheBoxFollowTheRuleThePipelineUses)
{
    settings->setCustomPresets({pirate});
    struct Case {
        const char* name;
        std::optional<AIPreset> preset;
        std::optional<QUuid> customId;
        QString tonePrompt;
        PresetSelection selection;
        QString box;
        bool editable;
    };
    // A built-in preset wins over a leftover custom id. With the custom preset or none, an id
    // found in the settings decides; failing that, the profile's own tone prompt is shown, and a
    // profile with nothing set gets cleanCorrect. The last row uses an id that is not stored, so
    // it ends at builtIn(AIPreset::custom) with an empty box.
    const QList<Case> cases {
        {"new profile", std::nullopt, std::nullopt, "", PresetSelection::builtIn(AIPreset::cleanCorrect), cleanCorrect,
            false},
        {"built-in", AIPreset::keyTakeaways, pirate.id, "", PresetSelection::builtIn(AIPreset::keyTakeaways),
            "List the main takeaways and important points.", false},
        {"custom", AIPreset::custom, pirate.id, "", PresetSelection::custom(pirate.id), "Talk like a pirate.", true},
        {"no preset with a custom id", std::nullopt, pirate.id, "", PresetSelection::custom(pirate.id),
            "Talk like a pirate.", true},
        {"older own instruction", std::nullopt, std::nullopt, "Be brief.", PresetSelection::builtIn(AIPreset::custom),
            "Be brief.", false},
        {"custom without its preset", AIPreset::custom, QUuid::createUuid(), "",
            PresetSelection::builtIn(AIPreset::custom), "", false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        setStyle(testCase.preset, testCase.customId, testCase.tonePrompt);
        EXPECT_EQ(picker.currentSelection(), testCase.selection);
        EXPECT_EQ(picker.instructionText(), testCase.box);
        // Only a stored custom preset can be opened for editing; "Be brief." is shown in the box
        // but offers no preset to edit.
        EXPECT_EQ(picker.editablePreset().has_value(), testCase.editable);
    }
}

TEST_F(PresetPickerModelTest, ChoosingARowWritesThePresetThenTheCustomId)
{
    settings->setCustomPresets({pirate});
    setStyle(AIPreset::custom, pirate.id);

    picker.applySelection(PresetSelection::builtIn(AIPreset::professional));
    // The preset and the custom id are two separate updates, so this choice counts 2 and the next
    // one brings the total to 4.
    EXPECT_EQ(profileWrites, 2);
    EXPECT_EQ(edited().aiPreset, AIPreset::professional);
    EXPECT_EQ(edited().customPresetID, std::nullopt);

    picker.applySelection(PresetSelection::custom(pirate.id));
    EXPECT_EQ(profileWrites, 4);
    EXPECT_EQ(edited().aiPreset, AIPreset::custom);
    EXPECT_EQ(edited().customPresetID, pirate.id);

    QSignalSpy creating(&picker, &PresetPickerModel::creatingNewChanged);
    picker.applySelection(PresetSelection::newCustom());
    // Choosing the new-preset row only raises the creating flag. The count stays at 4 and the
    // selection stays on pirate, so cancelling has nothing to restore in the profile.
    EXPECT_EQ(profileWrites, 4);
    EXPECT_TRUE(picker.isCreatingNew());
    EXPECT_EQ(picker.currentSelection(), PresetSelection::custom(pirate.id));
    picker.cancelEditing();
    EXPECT_FALSE(picker.isCreatingNew());
    // One signal for the flag going up and one for cancelEditing() taking it down.
    EXPECT_EQ(creating.count(), 2);
}

TEST_F(PresetPickerModelTest, ANewPresetIsAppendedAndChosenForThisProfileOnly)
{
    settings->setCustomPresets({pirate});
    picker.applySelection(PresetSelection::newCustom());
    // The trailing space and line break must come through unchanged: the stored preset is compared
    // whole below, so trimming either text would fail the test.
    const CustomPreset email {QUuid::createUuid(), QStringLiteral("Email "), QStringLiteral("Write an email.\n")};
    profileWrites = 0;
    picker.saveNewPreset(email);
    EXPECT_EQ(settings->customPresets(), (QList<CustomPreset> {pirate, email}));
    // Storing the preset does not count as a write of the profile list; the two writes are the
    // preset and the custom id of the edited profile.
    EXPECT_EQ(profileWrites, 2);
    EXPECT_EQ(picker.currentSelection(), PresetSelection::custom(email.id));
    EXPECT_EQ(picker.instructionText(), QStringLiteral("Write an email.\n"));
    EXPECT_FALSE(picker.isCreatingNew());
    EXPECT_EQ(settings->profiles().at(1).customPresetID, std::nullopt);
}

TEST_F(PresetPickerModelTest, AnEditedPresetKeepsItsIdAndAGoneOneIsDropped)
{
    settings->setCustomPresets({pirate});
    picker.editPreset(pirate);
    ASSERT_TRUE(picker.editingPreset());
    CustomPreset edited = pirate;
    edited.promptText = QStringLiteral("Talk like a parrot.");
    picker.saveEditedPreset(edited);
    EXPECT_EQ(settings->customPresets(), (QList<CustomPreset> {edited}));
    EXPECT_FALSE(picker.editingPreset());
    // A profile refers to its preset by id alone, so new prompt text needs no profile write.
    EXPECT_EQ(profileWrites, 0);

    const CustomPreset gone {QUuid::createUuid(), QStringLiteral("Gone"), QStringLiteral("x")};
    // This id is not in the settings, as when a preset vanishes while its sheet is open; saving
    // must not bring it back as a new entry.
    picker.saveEditedPreset(gone);
    EXPECT_EQ(settings->customPresets(), (QList<CustomPreset> {edited}));
}

TEST_F(PresetPickerModelTest, DeletingAPresetThreeProfilesUseResetsEachOfThem)
{
    const CustomPreset other {QUuid::createUuid(), QStringLiteral("Other"), QStringLiteral("Other text.")};
    settings->setCustomPresets({pirate, other});
    QList<quillorna::Profile> profiles = settings->profiles();
    profiles[0].aiPreset = AIPreset::custom;
    profiles[0].customPresetID = pirate.id;
    // This profile reaches pirate through the id alone, with no preset set, and that counts as
    // using it too.
    profiles[1].aiPreset.reset();
    profiles[1].customPresetID = pirate.id;
    quillorna::Profile third;
    third.id = QUuid::createUuid();
    third.name = QStringLiteral("Third");
    third.aiPreset = AIPreset::custom;
    third.customPresetID = pirate.id;
    quillorna::Profile untouched = third;
    untouched.id = QUuid::createUuid();
    untouched.customPresetID = other.id;
    profiles << third << untouched;
    settings->setProfiles(profiles);
    // The sheet is open on the preset about to go, so deletePreset() has to close it as well.
    picker.editPreset(pirate);

    picker.deletePreset(pirate.id);
    EXPECT_EQ(settings->customPresets(), (QList<CustomPreset> {other}));
    const QList<quillorna::Profile> after = settings->profiles();
    EXPECT_EQ(after.at(0).aiPreset, AIPreset::cleanCorrect);
    EXPECT_EQ(after.at(0).customPresetID, std::nullopt);
    // The preset that was never set stays unset and only the id is cleared; such a profile still
    // resolves to cleanCorrect by the fallback.
    EXPECT_EQ(after.at(1).aiPreset, std::nullopt);
    EXPECT_EQ(after.at(1).customPresetID, std::nullopt);
    EXPECT_EQ(after.at(2).aiPreset, AIPreset::cleanCorrect);
    // Compared whole, so a reset that touched a profile using another custom preset would show in
    // whichever field it changed.
    EXPECT_EQ(after.at(3), untouched);
    EXPECT_FALSE(picker.editingPreset());
    EXPECT_EQ(picker.currentSelection(), PresetSelection::builtIn(AIPreset::cleanCorrect));
}

}  // namespace
