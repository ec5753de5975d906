// The Profiles page's list: rows, selection, adding and removing.

#include "ProfileEditingFixture.h"

#include "ui/ai-profiles/ProfileListModel.h"

#include "support/QtPrinters.h"

namespace {

using profile_editing_test::ProfileEditingFixture;
using quillorna::Profile;
using quillorna::ProfileListModel;

// The list model works on the fixture's settings and on the scripted workspace, whose running
// applications supply names for identifiers the built-in table lacks. Tests that need other
// profiles replace the whole list through the settings.
class ProfileListModelTest : public ProfileEditingFixture
{
protected:
    // Makes a profile that is not stored anywhere. rowFor() can use it directly; the list model
    // sees it only after setProfiles().
    static Profile profile(const QString& name, const QList<quillorna::DetectionRule>& rules = {})
    {
        Profile made;
        made.id = QUuid::createUuid();
        made.name = name;
        made.detectionRules = rules;
        return made;
    }

    ProfileListModel list {*settings, workspace};
};

TEST_F(ProfileListModelTest, TheApplicationLineNamesEachApplicationOnceInCodePointOrder)
{
    auto chat = application(QStringLiteral("org.example.chat"), 3);
    chat.localizedName = QStringLiteral("chat");
    auto editor = application(QStringLiteral("org.example.Editor"), 4);
    editor.localizedName = QStringLiteral("Editor");
    // Thunderbird and Discord are left out of the running list on purpose: their names have to
    // come from the built-in table.
    workspace.running = {chat, editor};
    struct Case {
        const char* name;
        QList<quillorna::DetectionRule> rules;
        QString line;
    };
    // Two thunderbird rules with different contact filters give one name. "Editor" comes before
    // "chat" because E is code point 69 and c is 99, where a sort that ignored case would turn
    // them round. An identifier nobody can name is shown as it is, and rules without an
    // application add nothing.
    const QList<Case> cases {
        {"two rules of one app and one of another",
            {rule(QStringLiteral("thunderbird"), QStringLiteral("Anna")), rule(QStringLiteral("thunderbird")),
                rule(QStringLiteral("discord"))},
            "Discord, Thunderbird"},
        {"upper case before lower case",
            {rule(QStringLiteral("org.example.chat")), rule(QStringLiteral("org.example.Editor"))}, "Editor, chat"},
        {"neither known nor running", {rule(QStringLiteral("org.gone.App"))}, "org.gone.App"},
        {"no applications", {rule(QString()), rule(QString(), QStringLiteral("Anna"))}, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto row = ProfileListModel::rowFor(profile(QStringLiteral("P"), testCase.rules), workspace);
        EXPECT_EQ(row.applicationLine, testCase.line);
        // A single rule is enough to stop a profile being the default, even one that names no
        // application, as in the last case.
        EXPECT_FALSE(row.isDefault);
    }
    EXPECT_TRUE(ProfileListModel::rowFor(profile(QStringLiteral("D")), workspace).isDefault);
}

TEST_F(ProfileListModelTest, AppDisplayNamePrefersTheKnownTableThenTheRunningApplication)
{
    // The running application calls itself "Code", so the answer "VS Code" below proves that the
    // built-in table is asked first. Both the table and the running applications are matched
    // without regard to case.
    auto code = application(QStringLiteral("code"), 3);
    code.localizedName = QStringLiteral("Code");
    auto chat = application(QStringLiteral("org.example.Chat"), 4);
    chat.localizedName = QStringLiteral("Chat");
    workspace.running = {code, chat};
    EXPECT_EQ(quillorna::appDisplayName(QStringLiteral("Code"), workspace), QStringLiteral("VS Code"));
    EXPECT_EQ(quillorna::appDisplayName(QStringLiteral("code"), workspace), QStringLiteral("VS Code"));
    EXPECT_EQ(quillorna::appDisplayName(QStringLiteral("org.example.Chat"), workspace), QStringLiteral("Chat"));
    EXPECT_EQ(quillorna::appDisplayName(QStringLiteral("ORG.EXAMPLE.CHAT"), workspace), QStringLiteral("Chat"));
    // With nothing running and no entry in the table, the identifier itself is the name.
    workspace.running.clear();
    EXPECT_EQ(
        quillorna::appDisplayName(QStringLiteral("org.example.Chat"), workspace), QStringLiteral("org.example.Chat"));
}

TEST_F(ProfileListModelTest, PlusTwiceAddsTwoNewProfilesWithOneEmptyRuleAndSelectsTheSecond)
{
    EXPECT_FALSE(list.selectedProfileID());
    EXPECT_FALSE(list.canDeleteSelectedProfile());
    list.addProfile();
    list.addProfile();
    EXPECT_EQ(profileWrites, 2);
    const QList<Profile> profiles = settings->profiles();
    ASSERT_EQ(profiles.size(), 4);
    // The fixture's two profiles keep places 0 and 1; new ones are appended.
    for (const Profile& added : {profiles.at(2), profiles.at(3)}) {
        EXPECT_EQ(added.name, QStringLiteral("New Profile"));
        ASSERT_EQ(added.detectionRules.size(), 1);
        // The empty rule keeps a new profile from counting as a default profile before an
        // application is chosen.
        EXPECT_TRUE(added.detectionRules.first().appBundleIdentifier.isEmpty());
        EXPECT_EQ(added.inputLanguageCode, QStringLiteral("auto"));
        EXPECT_EQ(added.outputLanguageCode, QStringLiteral("en"));
        EXPECT_FALSE(added.aiPreset);
    }
    // Each addition moves the selection to the profile just added, so the second one ends up
    // selected.
    EXPECT_EQ(list.selectedProfileID(), profiles.at(3).id);
    EXPECT_NE(profiles.at(2).id, profiles.at(3).id);
}

TEST_F(ProfileListModelTest, TheLastProfileWithoutRulesStaysAndAnyOtherCanGo)
{
    const Profile first = profile(QStringLiteral("First"));
    const Profile second = profile(QStringLiteral("Second"));
    const Profile ruled = profile(QStringLiteral("Ruled"), {rule(QStringLiteral("com.apple.mail"))});
    settings->setProfiles({first, second, ruled});
    profileWrites = 0;

    struct Step {
        std::optional<QUuid> selected;
        bool canDelete;
        QStringList namesAfter;
        std::optional<QUuid> selectedAfter;
    };
    // The steps run on one list and build on each other. Second can go because First also has no
    // rules. After that First is the only one without rules and is refused, while Ruled can still
    // go. After each deletion the selection moves to the first profile left.
    const QList<Step> steps {
        {std::nullopt, false, {"First", "Second", "Ruled"}, std::nullopt},
        {second.id, true, {"First", "Ruled"}, first.id},
        {first.id, false, {"First", "Ruled"}, first.id},
        {ruled.id, true, {"First"}, first.id},
    };
    int writes = 0;
    for (const Step& step : steps) {
        list.select(step.selected);
        EXPECT_EQ(list.canDeleteSelectedProfile(), step.canDelete);
        // Called even when deletion is not allowed, so the model itself has to refuse, not just
        // the button.
        list.deleteSelectedProfile();
        // A refused deletion must not write the list at all, so the expected total rises only for
        // allowed steps: 0, 1, 1, 2.
        writes += step.canDelete ? 1 : 0;
        QStringList names;
        for (const Profile& stored : settings->profiles()) {
            names.append(stored.name);
        }
        EXPECT_EQ(names, step.namesAfter);
        EXPECT_EQ(list.selectedProfileID(), step.selectedAfter);
        EXPECT_EQ(profileWrites, writes);
    }
}

TEST_F(ProfileListModelTest, TheOnlyProfileWithRulesCanGoAndTheNextStartBeginsWithTheDefaultProfile)
{
    const Profile ruled = profile(QStringLiteral("Ruled"), {rule(QStringLiteral("com.apple.mail"))});
    settings->setProfiles({ruled});
    list.select(ruled.id);
    list.deleteSelectedProfile();
    // Only a profile without rules is protected, so a list made up of one ruled profile can become
    // empty, and the selection becomes empty with it.
    EXPECT_TRUE(settings->profiles().isEmpty());
    EXPECT_EQ(list.selectedProfileID(), std::nullopt);
    EXPECT_EQ(list.selectedProfile(), std::nullopt);

    // A second AppSettings over the same in-memory defaults plays the next start: it finds the
    // emptied list and puts a profile named "Default" without rules in its place.
    quillorna::AppSettings restarted(defaults, updater, desktop);
    ASSERT_EQ(restarted.profiles().size(), 1);
    EXPECT_EQ(restarted.profiles().first().name, QStringLiteral("Default"));
    EXPECT_TRUE(restarted.profiles().first().detectionRules.isEmpty());
}

}  // namespace
