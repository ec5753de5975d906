// Contact detection against real windows: the titles of an application's
// windows are offered cleaned, and a filter taken from one makes the profile
// matcher choose its profile when that window is in front.

#include "DesktopFixture.h"

#include "pipeline/ProfileMatcher.h"
#include "platform/DesktopApplication.h"
#include "platform/InstalledApplications.h"
#include "platform/UpdaterController.h"
#include "platform/Workspace.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/Screenshots.h"
#include "ui/ai-profiles/AppGroupCard.h"
#include "ui/ai-profiles/ApplicationPickerDialog.h"
#include "ui/ai-profiles/ContactRow.h"
#include "ui/ai-profiles/ContactRowModel.h"
#include "ui/ai-profiles/TitlePickerPopover.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

using quillorna::DetectionRule;
using quillorna::Profile;
using testing_support::DesktopTest;

// The class the target's windows run under. The rules made below use it as their application
// identifier, so the title lookup and the matcher speak of the same application.
const QString chatClass = QStringLiteral("QuillornaChat");

class ContactDetectionOnDesktopTest : public DesktopTest
{
protected:
    // Makes a profile with a single rule for `chatClass`. The id is new at each call, so a card is
    // tied to its profile by the `id` of the object returned and not by the name.
    static Profile profile(const QString& name, const QString& contactFilter)
    {
        Profile made;
        made.id = QUuid::createUuid();
        made.name = name;
        DetectionRule rule;
        rule.appBundleIdentifier = chatClass;
        rule.contactFilter = contactFilter;
        made.detectionRules = {rule};
        return made;
    }

    // Brings the window to the front; true once it is there and the matcher chose
    // `expected`.
    bool choosesWhenInFront(quint32 window, const quillorna::ProfileMatcher& matcher, const QString& expected)
    {
        EXPECT_TRUE(xdotool({QStringLiteral("windowactivate"), QString::number(window)}));
        // Window and profile are polled together, as the window manager brings a window forward
        // some time after the request. The handles are compared because both windows belong to one
        // application, which alone would not tell Anna's from Ben's.
        const bool chosen = waitFor([&] {
            const auto front = platform::Workspace::shared().frontmostApplication();
            const auto active = matcher.activeProfile();
            return front && front->windowHandle == window && active && active->name == expected;
        });
        // Read again after the wait, so that a failure names the profile the matcher ended on.
        const auto active = matcher.activeProfile();
        EXPECT_TRUE(chosen) << "chosen: " << (active ? active->name.toStdString() : "none");
        return chosen;
    }

    // These three stand before `settings`, which is built from them: members are constructed in
    // the order of declaration and destroyed in reverse, so they are there for as long as it is.
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
};

TEST_F(ContactDetectionOnDesktopTest, ADetectedTitleSelectsItsProfileWhenItsWindowIsInFront)
{
    // The raw title has a long dash and the expected one a hyphen, so a title passed on uncleaned
    // would fail the comparisons below.
    auto chat = startTarget(chatClass, QStringLiteral("Anna — Chat"));
    ASSERT_TRUE(chat);
    // Opens a second window in the same application. The reply is read as that window's number,
    // which is later given to xdotool.
    const std::optional<QString> benReply
        = chat->request(QStringLiteral("window Ben | Microsoft Teams"), QStringLiteral("WINDOW "));
    ASSERT_TRUE(benReply);
    const quint32 benWindow = benReply->toUInt();
    const quint32 annaWindow = chat->windowId();

    platform::Workspace& workspace = platform::Workspace::shared();
    // Waits for both windows to be listed, since comparing the titles at once could meet a list
    // with only one of them.
    ASSERT_TRUE(waitFor([&] { return quillorna::windowTitles(workspace, chatClass).size() == 2; }));
    EXPECT_EQ(quillorna::windowTitles(workspace, chatClass),
        (QStringList {QStringLiteral("Anna - Chat"), QStringLiteral("Ben")}));

    // Neither profile has a filter yet, and "Any chat" comes first. Once Anna's is set, her window
    // fits both rules, so choosing "Anna" shows that a matching filter outweighs an earlier rule
    // without one.
    const Profile anyChat = profile(QStringLiteral("Any chat"), QString());
    const Profile anna = profile(QStringLiteral("Anna"), QString());
    settings.setProfiles({anyChat, anna});

    // Detect on Anna's card, through the widget as a user would.
    quillorna::AppGroupCard card(
        settings, anna.id, quillorna::groupRulesByApp(anna).first(), workspace, [](QWidget*) { return std::nullopt; });
    card.resize(560, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    quillorna::ContactRow* row = card.contactRows().first();
    QTest::mouseClick(row->detectButton(), Qt::LeftButton);
    quillorna::TitlePickerPopover* picker = row->titlePicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
    testing_support::saveScreenOf(card, QStringLiteral("contact-detection-popover"));
    const QList<QPushButton*> offered = picker->findChildren<QPushButton*>();
    // Fatal on a wrong count, because the next lines index both buttons.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.at(0)->text(), QStringLiteral("Anna - Chat"));
    EXPECT_EQ(offered.at(1)->text(), QStringLiteral("Ben"));
    QTest::mouseClick(offered.at(0), Qt::LeftButton);
    // The row is asked afresh, as choosing a title takes the picker away; `picker` and the buttons
    // in `offered` must not be used after this click.
    ASSERT_TRUE(waitFor([&] { return row->titlePicker() == nullptr; }));
    EXPECT_EQ(row->filterField()->text(), QStringLiteral("Anna - Chat"));
    // Index 1 is Anna's place in the list set above. Reading the settings and not the card shows
    // that the choice was stored, which the matcher below depends on.
    ASSERT_EQ(settings.profiles().at(1).detectionRules.first().contactFilter, QStringLiteral("Anna - Chat"));
    testing_support::saveScreenshot(card, QStringLiteral("contact-detection-card"));

    // The filter was cleaned the way the matcher cleans the raw title "Anna —
    // Chat".
    quillorna::ProfileMatcher matcher(settings, workspace);
    EXPECT_TRUE(choosesWhenInFront(annaWindow, matcher, QStringLiteral("Anna")));
    EXPECT_TRUE(choosesWhenInFront(benWindow, matcher, QStringLiteral("Any chat")));
    // Back to Anna's window after Ben's, to show that the choice follows the front window both
    // ways.
    EXPECT_TRUE(choosesWhenInFront(annaWindow, matcher, QStringLiteral("Anna")));
}

TEST_F(ContactDetectionOnDesktopTest, ThePickerListsInstalledApplicationsAndReturnsTheChosenOne)
{
    quillorna::ApplicationPickerDialog dialog({{QStringLiteral("org.example.Editor"), QStringLiteral("Editor")},
        {QStringLiteral("Konsole"), QStringLiteral("Konsole")}, {QStringLiteral("viewer"), QStringLiteral("Viewer")}});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The middle row of three, so that a dialog returning its first or last entry would not pass.
    dialog.list()->setCurrentRow(1);
    testing_support::saveScreenshot(dialog, QStringLiteral("application-picker"));
    QTest::keyClick(dialog.list(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return dialog.isHidden(); }));
    EXPECT_EQ(dialog.chosenIdentifier(), QStringLiteral("Konsole"));

    quillorna::ApplicationPickerDialog cancelled({{QStringLiteral("viewer"), QStringLiteral("Viewer")}});
    cancelled.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cancelled));
    // A row is selected before Escape, so the empty result shows that cancelling drops a
    // selection, not that there was none.
    cancelled.list()->setCurrentRow(0);
    QTest::keyClick(cancelled.list(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return cancelled.isHidden(); }));
    EXPECT_EQ(cancelled.chosenIdentifier(), std::nullopt);
}

}  // namespace
