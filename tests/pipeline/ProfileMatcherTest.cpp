/*
 * Checks which profile is chosen for the application in front. A rule whose contact filter occurs
 * in the window title wins over an app-wide rule, then comes the first profile without rules, and
 * otherwise there is none. The fixture's chosen() sets up settings and workspace, builds a matcher
 * and returns the chosen profile's name; later tests drive that same matcher through activations.
 * The matcher holds its answer until the next activation or explicit match. The last test covers
 * the title cleaning that produces contact filters.
 */
#include "pipeline/ProfileMatcher.h"
#include "pipeline/WindowTitle.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedWorkspace.h"
#include "settings/AppSettings.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using platform::RunningApplication;
using quillorna::DetectionRule;
using quillorna::Profile;

const QString editorId = QStringLiteral("org.example.Editor");
const QString chatId = QStringLiteral("org.example.Chat");

// Each pair is an application identifier and a contact filter. An empty filter makes the rule
// app-wide, and a profile without pairs serves as a default. The id is new on every call, so two
// profiles with the same name are still different profiles.
Profile profile(const QString& name, QList<std::pair<QString, QString>> rules = {})
{
    Profile made;
    made.id = QUuid::createUuid();
    made.name = name;
    for (const auto& [identifier, contact] : rules) {
        DetectionRule rule;
        rule.appBundleIdentifier = identifier;
        rule.contactFilter = contact;
        made.detectionRules.append(rule);
    }
    return made;
}

// The window number doubles as the process id, so giving applications different numbers keeps them
// apart in both respects.
RunningApplication application(const QString& identifier, quint64 window)
{
    RunningApplication app;
    app.processIdentifier = qint64(window);
    app.bundleIdentifier = identifier;
    app.windowHandle = window;
    return app;
}

class ProfileMatcherTest : public ::testing::Test
{
protected:
    // The matcher for the profiles, with `front` in front showing `title`.
    std::optional<QString> chosen(const QList<Profile>& profiles, const std::optional<RunningApplication>& front,
        const std::optional<QString>& title = std::nullopt)
    {
        // Profiles, front application and title must be in place before the matcher is built,
        // because the constructor does the first match and the result is read straight after it. A
        // title of nullopt is passed on too, and stands for a window whose title cannot be read.
        settings.setProfiles(profiles);
        workspace.setFrontmost(front);
        if (front) {
            workspace.setTitle(*front, title);
        }
        matcher = std::make_unique<quillorna::ProfileMatcher>(settings, workspace);
        const auto active = matcher->activeProfile();
        return active ? std::optional(active->name) : std::nullopt;
    }

    testing_support::LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    // Settings take references to the three members above, so they have to be declared after them.
    // The matcher in turn comes after settings and workspace and is therefore destroyed before
    // both.
    quillorna::AppSettings settings {defaults, updater, desktop};
    platform::ScriptedWorkspace workspace;
    std::unique_ptr<quillorna::ProfileMatcher> matcher;
    const RunningApplication chat = application(chatId, 1);
    const RunningApplication editor = application(editorId, 2);
};

// A missing title means the window's title is unreadable, and a missing expected name means that
// no profile is chosen.
struct MatchCase {
    const char* rule;
    QList<Profile> profiles;
    std::optional<QString> title;
    std::optional<QString> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the rule's wording for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const MatchCase& c, std::ostream* out)
{
    *out << c.rule;
}

// The base fixture is a plain Test, so the parameter interface is added here. That lets the table
// and the single tests share chosen().
class ProfileMatcherTable : public ProfileMatcherTest, public ::testing::WithParamInterface<MatchCase>
{
};

TEST_P(ProfileMatcherTable, ChoosesTheProfileForTheChatInFront)
{
    const MatchCase& c = GetParam();
    EXPECT_EQ(chosen(c.profiles, chat, c.title), c.expected);
}

// Namespace-scope objects in one source file are initialized from top to bottom, so chatId has to
// be defined above these profiles that use it.
const Profile appWideA = profile(QStringLiteral("A"), {{chatId, QString()}});
const Profile aliceB = profile(QStringLiteral("B"), {{chatId, QStringLiteral("Alice")}});
const Profile defaultD1 = profile(QStringLiteral("D1"));
const Profile defaultD2 = profile(QStringLiteral("D2"));

// The order of profiles within a case matters. In the first, A comes before B, yet B wins because
// "Alice" occurs in "Chat with ALICE" when case is ignored. Filters are not trimmed: " Bob" is not
// found in "Bob", and two spaces are not found in "NoSpaces", so both cases end at D1. In the em
// dash case the filter has become "Alice - Project X" through cleaning, and it must still match
// the raw title.
INSTANTIATE_TEST_SUITE_P(Rules, ProfileMatcherTable,
    ::testing::Values(MatchCase {"a contact found in other letter case beats an earlier app-wide rule",
                          {appWideA, aliceB}, QStringLiteral("Chat with ALICE"), QStringLiteral("B")},
        MatchCase {"without the contact in the title the app-wide rule applies", {appWideA, aliceB},
            QStringLiteral("Chat with Bob"), QStringLiteral("A")},
        MatchCase {"of two app-wide rules the earlier profile wins",
            {profile(QStringLiteral("first"), {{chatId, QString()}}),
                profile(QStringLiteral("second"), {{chatId, QString()}})},
            std::nullopt, QStringLiteral("first")},
        MatchCase {"no rule for the application: the first profile without rules",
            {profile(QStringLiteral("other"), {{editorId, QString()}}), defaultD1, defaultD2}, std::nullopt,
            QStringLiteral("D1")},
        MatchCase {"no default and no rule: none", {profile(QStringLiteral("other"), {{editorId, QString()}})},
            std::nullopt, std::nullopt},
        MatchCase {"identifiers differing only in letter case match",
            {profile(QStringLiteral("lower"), {{chatId.toLower(), QString()}}), defaultD1}, std::nullopt,
            QStringLiteral("lower")},
        MatchCase {"a filter beginning with a space needs the space in the title",
            {profile(QStringLiteral("spaced"), {{chatId, QStringLiteral(" Bob")}}), defaultD1}, QStringLiteral("Bob"),
            QStringLiteral("D1")},
        MatchCase {"a filter of spaces is a contact filter, not an app-wide rule",
            {profile(QStringLiteral("blank"), {{chatId, QStringLiteral("  ")}}), defaultD1}, QStringLiteral("NoSpaces"),
            QStringLiteral("D1")},
        MatchCase {"without a readable title only app-wide rules and the default apply", {aliceB, appWideA},
            std::nullopt, QStringLiteral("A")},
        MatchCase {"a rule with an empty identifier matches nothing",
            {profile(QStringLiteral("empty"), {{QString(), QString()}}), defaultD1}, std::nullopt,
            QStringLiteral("D1")},
        MatchCase {"a filter taken from a detected title matches the raw title with its em dash",
            {profile(QStringLiteral("detected"),
                 {{chatId, quillorna::cleanedWindowTitle(QStringLiteral("Alice — Project X"))}}),
                defaultD1},
            QStringLiteral("Alice — Project X"), QStringLiteral("detected")},
        MatchCase {"a filter taken from a chat title without its suffix matches the full title",
            {profile(QStringLiteral("teams"),
                 {{chatId, quillorna::cleanedWindowTitle(QStringLiteral("Alice | Team | Microsoft Teams | More"))}}),
                defaultD1},
            QStringLiteral("Alice | Team | Microsoft Teams | More"), QStringLiteral("teams")}));

TEST_F(ProfileMatcherTest, AWindowClassMatchesItsRuleWhateverTheCase)
{
    // A desktop file's id and its program's window class often differ in case only.
    const QList<Profile> profiles {profile("Default"), profile("Viewer", {{"display-im6.q16", ""}}),
        profile("Anna", {{"TELEGRAMDESKTOP", "anna"}})};
    EXPECT_EQ(chosen(profiles, application("Display-im6.q16", 3)), "Viewer");
    // Case is ignored in both parts of the rule: "TelegramDesktop" against "TELEGRAMDESKTOP", and
    // "anna" inside "Anna Berg".
    EXPECT_EQ(chosen(profiles, application("TelegramDesktop", 4), QStringLiteral("Anna Berg")), "Anna");
    EXPECT_EQ(chosen(profiles, application("display-im6", 5)), "Default") << "only the whole class matches";
    // Ignoring case is a matter of comparison only; the identifier kept in the settings must not
    // be folded.
    EXPECT_EQ(settings.profiles().at(1).detectionRules.first().appBundleIdentifier, "display-im6.q16")
        << "the rule keeps its identifier as written";
}

TEST_F(ProfileMatcherTest, NoFrontmostApplicationFallsBackToTheDefault)
{
    EXPECT_EQ(chosen({aliceB, defaultD1}, std::nullopt), QStringLiteral("D1"));
    // With nothing in front there is no window to ask about, even though the first profile has a
    // contact rule.
    EXPECT_EQ(workspace.titleQueries, 0);
}

TEST_F(ProfileMatcherTest, ApplicationWithoutIdentifierFallsBackToTheDefault)
{
    RunningApplication anonymous = chat;
    anonymous.bundleIdentifier.reset();
    // A missing identifier and an empty one must not be taken as equal. If both were compared as
    // empty strings, the profile "empty" would win over D1.
    EXPECT_EQ(chosen({profile(QStringLiteral("empty"), {{QString(), QString()}}), defaultD1}, anonymous),
        QStringLiteral("D1"));
}

TEST_F(ProfileMatcherTest, AsksForTheTitleOncePerRunAndOnlyWhenAContactRuleNeedsIt)
{
    const QList<Profile> profiles {profile(QStringLiteral("P1"), {{chatId, QStringLiteral("Carol")}}),
        profile(QStringLiteral("P2"), {{chatId, QStringLiteral("Dave")}}), defaultD1};

    // Both P1 and P2 need the title, yet it is fetched once and logged once for the whole run.
    // Neither "Carol" nor "Dave" is in it, so the default applies.
    EXPECT_EQ(chosen(profiles, chat, QStringLiteral("Chat with Erin")), QStringLiteral("D1"));
    EXPECT_EQ(workspace.titleQueries, 1);
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Quillorna] Window title for ")),
        QStringList {QStringLiteral("[Quillorna] Window title for org.example.Chat: \"Chat with Erin\"")});

    // The counter belongs to the workspace and keeps its value between calls to chosen(), so it is
    // reset before the second half. No rule names the editor, so no title is needed there.
    workspace.titleQueries = 0;
    EXPECT_EQ(chosen(profiles, editor), QStringLiteral("D1"));
    EXPECT_EQ(workspace.titleQueries, 0);
}

TEST_F(ProfileMatcherTest, LogsTheMatchAndAMissingTitle)
{
    // The log collects both runs in order, two lines for each. The first run still asks for the
    // title because of the contact rule in B, finds none and falls to the app-wide rule of A.
    chosen({aliceB, appWideA}, chat, std::nullopt);
    chosen({aliceB}, chat, QStringLiteral("Alice"));

    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Quillorna] ")),
        (QStringList {QStringLiteral("[Quillorna] Window title for org.example.Chat: \"<none>\""),
            QStringLiteral("[Quillorna] Matched (app-wide): any contact in org.example.Chat → profile \"A\""),
            QStringLiteral("[Quillorna] Window title for org.example.Chat: \"Alice\""),
            QStringLiteral("[Quillorna] Matched (contact-specific): \"Alice\" in org.example.Chat → profile \"B\"")}));
}

TEST_F(ProfileMatcherTest, EveryActivationMatchesAgainAndTellsObservers)
{
    const QList<Profile> profiles {appWideA, profile(QStringLiteral("E"), {{editorId, QString()}}), defaultD1};
    chosen(profiles, chat);
    QStringList told;
    auto subscription = matcher->observeActiveProfile(
        [&](const std::optional<Profile>& active) { told.append(active ? active->name : QStringLiteral("-")); });
    // Drops whatever was reported while subscribing, so that only the activations below are
    // counted.
    told.clear();

    workspace.bringToFront(editor);
    // Bringing the same application forward again still reports E a second time: observers hear of
    // each activation, not only of a changed profile.
    workspace.bringToFront(editor);
    workspace.bringToFront(chat);

    EXPECT_EQ(told, (QStringList {QStringLiteral("E"), QStringLiteral("E"), QStringLiteral("A")}));
    EXPECT_EQ(matcher->activeProfile()->name, QStringLiteral("A"));
}

TEST_F(ProfileMatcherTest, EditedProfilesCountFromTheNextRunOnly)
{
    chosen({appWideA, defaultD1}, chat);

    // Saving new profiles starts no match. The matcher goes on returning the profile it chose
    // earlier, with its old name, until matchActiveProfile runs again.
    settings.setProfiles({profile(QStringLiteral("renamed"), {{chatId, QString()}}), defaultD1});
    EXPECT_EQ(matcher->activeProfile()->name, QStringLiteral("A"));

    matcher->matchActiveProfile();
    EXPECT_EQ(matcher->activeProfile()->name, QStringLiteral("renamed"));
}

TEST_F(ProfileMatcherTest, OwnWindowsAreMatchedByTheProgramsOwnIdentifier)
{
    // The program's own windows get no special treatment: they fall to the default unless a rule
    // names the program's identifier.
    const RunningApplication ourselves = application(workspace.ownIdentifier, 9);
    EXPECT_EQ(chosen({appWideA, defaultD1}, ourselves), QStringLiteral("D1"));
    EXPECT_EQ(chosen({profile(QStringLiteral("self"), {{workspace.ownIdentifier, QString()}}), defaultD1}, ourselves),
        QStringLiteral("self"));
}

TEST_F(ProfileMatcherTest, AMatcherThatIsGoneIgnoresActivations)
{
    chosen({appWideA, defaultD1}, chat);
    matcher.reset();
    // A subscription that outlived the matcher would start a new match, which asks the workspace
    // for the front application. An unchanged count shows that none did.
    const int queriesBefore = workspace.frontmostQueries;
    workspace.bringToFront(editor);
    EXPECT_EQ(workspace.frontmostQueries, queriesBefore);
}

TEST(WindowTitleTest, CleansTitlesAsContactDetectionOffersThem)
{
    // Each pair is a raw title and its cleaned form. In the first, " - Chat" goes along with the
    // program suffix. An em dash becomes a hyphen only with spaces around it, so "Alice—Project"
    // is unchanged. A title that is nothing but the suffix leaves an empty string, and Qt compares
    // null and empty strings as equal.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Alice - Chat | Microsoft Teams"), QStringLiteral("Alice")},
        {QStringLiteral("Alice | Microsoft Teams"), QStringLiteral("Alice")},
        {QStringLiteral("Alice — Project"), QStringLiteral("Alice - Project")},
        {QStringLiteral("Alice—Project"), QStringLiteral("Alice—Project")},
        {QStringLiteral(" | Microsoft Teams"), QString()},
        {QStringLiteral("  padded \n"), QStringLiteral("padded")},
    };
    for (const auto& [title, cleaned] : cases) {
        EXPECT_EQ(quillorna::cleanedWindowTitle(title), cleaned) << title.toStdString();
    }
}

}  // namespace
