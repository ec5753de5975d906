// Which applications a card offers, how rules gather into cards, and what each card
// action writes.

#include "ProfileEditingFixture.h"

#include "platform/InstalledApplications.h"
#include "ui/ai-profiles/AppGroupCardModel.h"
#include "ui/ai-profiles/ApplicationNames.h"

#include "support/QtPrinters.h"

#include <QSet>

namespace {

using platform::WindowType;
using profile_editing_test::ProfileEditingFixture;
using quillorna::AppGroupCardModel;
using quillorna::AppMenuEntry;
using quillorna::AppRuleGroup;
using quillorna::groupRulesByApp;

// Neither identifier is in the known table, so rows for them survive the filter in
// offeredBesidesKnown.
const QString chatId = QStringLiteral("org.example.Chat");
const QString editorId = QStringLiteral("org.example.Editor");

// Each helper call works out the menu or the groups afresh from workspace, installed and the
// stored profile, so a test arranges those first and then asks.
class AppGroupCardModelTest : public ProfileEditingFixture
{
protected:
    // The parameter hides the member of the same name. Called without arguments, this passes an
    // empty installed list even when the test has filled the member.
    QList<AppMenuEntry> offered(
        const QString& current = {}, const QList<platform::InstalledApplication>& installed = {})
    {
        return quillorna::availableApps(current, workspace, installed);
    }

    // The offered entries that are not in the known table.
    QList<AppMenuEntry> offeredBesidesKnown(const QString& current = {})
    {
        // Here installed is the member, so what a test puts there counts in this helper, unlike in
        // a plain offered().
        QList<AppMenuEntry> entries = offered(current, installed);
        // Rows are dropped by identifier and not by name, so an unknown application that happens
        // to share a known name would still be seen.
        entries.removeIf(
            [](const AppMenuEntry& entry) { return quillorna::knownApplicationName(entry.bundleId).has_value(); });
        return entries;
    }

    // Groups the stored profile again at each call, so it shows the state after the latest write.
    // The check is an EXPECT because ASSERT needs a void function; with no group at all, value(0)
    // then gives a default one instead of reading out of range.
    AppRuleGroup onlyGroup() const
    {
        const QList<AppRuleGroup> groups = groupRulesByApp(*binding().profile());
        EXPECT_EQ(groups.size(), 1);
        return groups.value(0);
    }

    // Starts empty in each test, since GoogleTest builds a new fixture object per test.
    QList<platform::InstalledApplication> installed;
};

TEST_F(AppGroupCardModelTest, TheKnownApplicationsAreAlwaysOfferedUnderTheirTableNames)
{
    // No current and no installed application is passed, so what comes back is the table itself.
    const QList<AppMenuEntry> entries = offered();
    ASSERT_EQ(entries.size(), 7);
    for (const quillorna::KnownApplication& known : quillorna::knownApplications()) {
        EXPECT_TRUE(entries.contains(AppMenuEntry {known.name, known.bundleIdentifier})) << known.name.toStdString();
    }
    // Case-insensitive order by name; only applications that exist on Linux, by the class
    // of their windows there.
    EXPECT_EQ(entries,
        (QList<AppMenuEntry> {{"Chrome", "Google-chrome"}, {"Discord", "discord"}, {"Firefox", "firefox"},
            {"Slack", "Slack"}, {"Telegram", "TelegramDesktop"}, {"Thunderbird", "thunderbird"}, {"VS Code", "Code"}}));
}

TEST_F(AppGroupCardModelTest, RunningApplicationsAreOfferedOnceWithoutThisProgramPanelsOrTheDesktop)
{
    // The editor is both installed and running. It gets one row, under the installed name.
    installed = {{editorId, QStringLiteral("Text Editor")}};
    auto unnamed = application(QStringLiteral("zeta-tool"), 9);
    // Without a localized name the identifier serves as the name, hence the row with zeta-tool
    // twice.
    unnamed.localizedName.reset();
    auto nameless = application(QString(), 10);
    // No identifier at all here, and an empty one in the list below: neither gives a row, because
    // there would be nothing to store in a rule.
    nameless.bundleIdentifier.reset();
    // VS Code's windows spell their class otherwise than the table: still one row.
    auto vsCode = application(QStringLiteral("code"), 11);
    // If identifiers were compared by case, this would add a second row, Code with code, beside VS
    // Code with Code.
    vsCode.localizedName = QStringLiteral("Code");
    // Two running instances share one identifier. The one that stands first in running gives the
    // row its name.
    auto firstChat = application(chatId, 12);
    firstChat.localizedName = QStringLiteral("chat (first)");
    auto secondChat = application(chatId, 13);
    secondChat.localizedName = QStringLiteral("chat (second)");
    workspace.running = {
        application(editorId, 1),
        application(workspace.ownIdentifier, 2),
        application(QStringLiteral("panel"), 3, WindowType::dock),
        application(QStringLiteral("desktop"), 4, WindowType::desktop),
        application(QString(), 5),
        unnamed,
        nameless,
        vsCode,
        firstChat,
        secondChat,
        application(QStringLiteral("Beta"), 14),
    };

    // Ignoring case puts "chat (first)" between Beta and Text Editor; a plain comparison would put
    // both capitals before it. The order in running does not carry over to the menu.
    EXPECT_EQ(offeredBesidesKnown(),
        (QList<AppMenuEntry> {
            {"Beta", "Beta"}, {"chat (first)", chatId}, {"Text Editor", editorId}, {"zeta-tool", "zeta-tool"}}));
    // With no rule naming the application, the table's name and spelling win over those of the
    // running window.
    EXPECT_TRUE(offered().contains(AppMenuEntry {"VS Code", "Code"}));
    EXPECT_FALSE(offered().contains(AppMenuEntry {"Code", "code"}));
}

TEST_F(AppGroupCardModelTest, TheCurrentApplicationIsOfferedUnderItsIdentifierWhenNothingElseNamesIt)
{
    // Nothing runs or is installed under this identifier, so it doubles as the name. Without the
    // row, the menu could not show what the rule holds.
    EXPECT_EQ(
        offeredBesidesKnown(QStringLiteral("org.gone.App")), (QList<AppMenuEntry> {{"org.gone.App", "org.gone.App"}}));
    // This identifier has a row from the table already, and the filter drops that row, so an empty
    // list means no second one was added.
    EXPECT_TRUE(offeredBesidesKnown(QStringLiteral("thunderbird")).isEmpty());
    EXPECT_TRUE(offeredBesidesKnown(QString()).isEmpty());
    // A rule written in another case stays as written, on its application's one row.
    EXPECT_TRUE(offered(QStringLiteral("google-chrome")).contains(AppMenuEntry {"Chrome", "google-chrome"}));
    // The rule's spelling replaces the table's in the row instead of standing beside it, so the
    // count stays at seven.
    EXPECT_FALSE(offered(QStringLiteral("google-chrome")).contains(AppMenuEntry {"Chrome", "Google-chrome"}));
    EXPECT_EQ(offered(QStringLiteral("google-chrome")).size(), 7);
}

TEST_F(AppGroupCardModelTest, RulesGatherByApplicationInTheOrderOfTheirFirstRule)
{
    // The rules are interleaved on purpose: Ben comes after the editor yet belongs with Anna, and
    // the two rules without an application must not be gathered together.
    const auto chatAnna = rule(chatId, QStringLiteral("Anna"));
    const auto pending = rule(QString());
    const auto editor = rule(editorId);
    const auto chatBen = rule(chatId, QStringLiteral("Ben"));
    const auto otherPending = rule(QString());
    setRules({chatAnna, pending, editor, chatBen, otherPending});

    // A group without an application takes its id from its rule: the prefix, then the UUID without
    // braces in capitals. That keeps two such groups apart although both have an empty identifier.
    // QUuid writes small letters, so the conversion is needed.
    const QString pendingGroup = QStringLiteral("empty-") + pending.id.toString(QUuid::WithoutBraces).toUpper();
    // Five rules make four groups. Chat takes the first and fourth rule and stands first, because
    // its place is that of its earliest rule.
    EXPECT_EQ(groupRulesByApp(*binding().profile()),
        (QList<AppRuleGroup> {{chatId, chatId, {chatAnna.id, chatBen.id}}, {pendingGroup, QString(), {pending.id}},
            {editorId, editorId, {editor.id}},
            {QStringLiteral("empty-") + otherPending.id.toString(QUuid::WithoutBraces).toUpper(), QString(),
                {otherPending.id}}}));
    EXPECT_TRUE(groupRulesByApp(quillorna::Profile {}).isEmpty());
}

TEST_F(AppGroupCardModelTest, GroupsAreEqualAndHashEqualByAllThreeFields)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    const AppRuleGroup group {chatId, chatId, {first, second}};
    EXPECT_EQ(group, (AppRuleGroup {chatId, chatId, {first, second}}));
    // Equal groups have to hash equally, or a QSet would keep both.
    EXPECT_EQ(qHash(group), qHash(AppRuleGroup {chatId, chatId, {first, second}}));
    // The order of the rule ids counts, so the same two rules the other way round make a different
    // group.
    EXPECT_NE(group, (AppRuleGroup {chatId, chatId, {second, first}}));
    EXPECT_NE(group, (AppRuleGroup {chatId, QString(), {first, second}}));
    // Three groups go in and two of them are equal, which leaves two.
    EXPECT_EQ((QSet<AppRuleGroup> {group, group, AppRuleGroup {editorId, editorId, {first}}}).size(), 2);
}

TEST_F(AppGroupCardModelTest, SetAppWritesOncePerRuleAndJoinsOrSplitsCards)
{
    const auto chatAnna = rule(chatId, QStringLiteral("Anna"));
    const auto editor = rule(editorId);
    const auto chatBen = rule(chatId, QStringLiteral("Ben"));
    // setRules leaves profileWrites at zero whatever it was before, so the counts that follow are
    // the card's own writes.
    setRules({chatAnna, editor, chatBen});

    // The editor's card picks the chat application: one card of three rules, where the
    // first chat rule stands; the filters stay.
    AppGroupCardModel editorCard(binding(), groupRulesByApp(*binding().profile()).at(1));
    // The editor's group holds one rule, so this is one write, although the card ends up joined
    // with two other rules.
    editorCard.setApp(chatId);
    EXPECT_EQ(profileWrites, 1);
    const AppRuleGroup joined = onlyGroup();
    // Inside a group the ids follow the order of the rules in the profile, so the editor's rule
    // sits between Anna and Ben.
    EXPECT_EQ(joined.ruleIDs, (QList<QUuid> {chatAnna.id, editor.id, chatBen.id}));
    EXPECT_EQ(rules().at(0).contactFilter, QStringLiteral("Anna"));

    // Back to "Select an app...": one card per rule, each without an application.
    profileWrites = 0;
    AppGroupCardModel card(binding(), joined);
    card.setApp(QString());
    // Writes go by rule and not by card: three rules, three writes. The cleared rules then fall
    // apart, because a rule without an application is a group of its own.
    EXPECT_EQ(profileWrites, 3);
    const QList<AppRuleGroup> split = groupRulesByApp(*binding().profile());
    ASSERT_EQ(split.size(), 3);
    for (const AppRuleGroup& group : split) {
        EXPECT_TRUE(group.appBundleIdentifier.isEmpty());
        EXPECT_TRUE(group.groupID.startsWith(QStringLiteral("empty-")));
    }

    // The same identifier again still writes once per rule; a gone rule is skipped.
    setRules({chatAnna, chatBen});
    // This card keeps the ids of Anna and Ben. Ben's rule is gone from the profile before setApp
    // runs, so one of the two ids finds nothing and a single write remains, for Anna.
    AppGroupCardModel chatCard(binding(), onlyGroup());
    setRules({chatAnna});
    chatCard.setApp(chatId);
    EXPECT_EQ(profileWrites, 1);
}

TEST_F(AppGroupCardModelTest, AddAndRemoveWriteOnceEach)
{
    const auto chatAnna = rule(chatId, QStringLiteral("Anna"));
    const auto editor = rule(editorId);
    const auto chatBen = rule(chatId, QStringLiteral("Ben"));
    setRules({chatAnna, editor, chatBen});
    AppGroupCardModel chatCard(binding(), groupRulesByApp(*binding().profile()).at(0));
    // Two rules in the group allow removing one; a group with a single rule does not, as the next
    // test shows.
    EXPECT_TRUE(chatCard.canDeleteContacts());

    chatCard.addContact();
    EXPECT_EQ(profileWrites, 1);
    ASSERT_EQ(rules().size(), 4);
    // The new rule goes to the end of the whole profile, behind the editor's, and takes the card's
    // application with an empty filter.
    EXPECT_EQ(rules().last().appBundleIdentifier, chatId);
    EXPECT_TRUE(rules().last().contactFilter.isEmpty());

    chatCard.removeContact(chatAnna.id);
    EXPECT_EQ(profileWrites, 2);
    // The id is no longer in the profile, so the second removal changes nothing and does not count
    // as a write.
    chatCard.removeContact(chatAnna.id);
    EXPECT_EQ(profileWrites, 2);

    // The card's group is what it was built with: the added rule is not in it.
    chatCard.removeApp();
    // The whole group goes in one write, unlike setApp. Before it the profile holds editor, Ben
    // and the added rule; only Ben is still both there and in the group, so editor and the added
    // rule stay.
    EXPECT_EQ(profileWrites, 3);
    ASSERT_EQ(rules().size(), 2);
    EXPECT_EQ(rules().at(0).id, editor.id);
    EXPECT_EQ(rules().at(1).appBundleIdentifier, chatId);
}

TEST_F(AppGroupCardModelTest, AddingAContactNeedsAnApplication)
{
    const auto pending = rule(QString());
    setRules({pending});
    AppGroupCardModel card(binding(), onlyGroup());
    EXPECT_FALSE(card.canAddContact());
    EXPECT_EQ(card.addContactToolTip(), QStringLiteral("Pick an app first"));
    // The last rule of a card cannot be removed by itself; removeApp takes the card away as a
    // whole.
    EXPECT_FALSE(card.canDeleteContacts());

    card.setApp(chatId);
    // setApp writes to the profile, while the card goes on with the group it was given. Handing
    // over the regrouped rules is what brings it up to date.
    card.setGroup(onlyGroup());
    EXPECT_TRUE(card.canAddContact());
    EXPECT_EQ(card.addContactToolTip(), QStringLiteral("Add another contact filter for this app"));
}

}  // namespace
