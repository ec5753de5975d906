// Window-title detection for a rule's contact filter, and the filter's own edits.

#include "ProfileEditingFixture.h"

#include "ui/ai-profiles/ContactRowModel.h"
#include "ui/ai-profiles/TitlePickerPopover.h"

#include <QPushButton>

#include "support/QtPrinters.h"

namespace {

using platform::WindowType;
using profile_editing_test::ProfileEditingFixture;
using quillorna::ContactRowModel;

const QString chatApplicationId = QStringLiteral("org.example.Chat");

class ContactDetectionTest : public ProfileEditingFixture
{
};

TEST_F(ContactDetectionTest, WindowTitlesAreCleanedSkippedWhenEmptyAndOfferedOnce)
{
    // The titles are given in window order, and offered is the exact list expected, so both order
    // and number count.
    struct Case {
        const char* name;
        QStringList titles;
        QStringList offered;
    };
    // In the first suffix case the whole tail " - Chat | Microsoft Teams" goes, leaving Anna. " -
    // Chat" alone is kept: "Anna — Chat" only has its dash replaced. Equal titles are found after
    // cleaning, so in the last case the two spellings of Anna's chat become one and four titles
    // give two.
    const QList<Case> cases {
        {"no windows", {}, {}},
        {"empty and blank titles", {"", "   ", "\n"}, {}},
        {"chat suffix", {"Anna - Chat | Microsoft Teams"}, {"Anna"}},
        {"teams suffix", {"Ben | Microsoft Teams"}, {"Ben"}},
        {"only the suffix", {" | Microsoft Teams"}, {}},
        {"em dash", {"Anna — Chat"}, {"Anna - Chat"}},
        {"trimmed", {"  Notes  "}, {"Notes"}},
        {"window order, equal titles once", {"Ben", "Anna — Chat", "Anna - Chat", "Ben"}, {"Ben", "Anna - Chat"}},
    };
    const auto chat = application(chatApplicationId, 7);
    // Another application stands first, so taking simply the first running one would find no
    // titles.
    workspace.running = {application(QStringLiteral("org.example.Other"), 3), chat};
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The same running application gets new titles for each case, which replace those of the
        // case before.
        workspace.setWindowTitles(chat, testCase.titles);
        EXPECT_EQ(quillorna::windowTitles(workspace, chatApplicationId), testCase.offered);
    }
}

TEST_F(ContactDetectionTest, AnApplicationThatIsNotRunningOrNoApplicationHasNoTitles)
{
    workspace.running = {application(QStringLiteral("org.example.Other"), 3)};
    // The only title belongs to another application. It would turn up below if the identifier were
    // not compared.
    workspace.setWindowTitles(workspace.running.first(), {QStringLiteral("Anna")});
    EXPECT_TRUE(quillorna::windowTitles(workspace, chatApplicationId).isEmpty());
    // An empty identifier matches no running application and does not mean all of them.
    EXPECT_TRUE(quillorna::windowTitles(workspace, QString()).isEmpty());
}

TEST_F(ContactDetectionTest, TheFirstRunningInstanceIsAsked)
{
    const auto first = application(chatApplicationId, 7);
    const auto second = application(chatApplicationId, 8);
    workspace.running = {first, second};
    workspace.setWindowTitles(first, {QStringLiteral("Anna")});
    workspace.setWindowTitles(second, {QStringLiteral("Ben")});
    // Two instances run under one identifier. Ben is missing from the result because the titles of
    // the instances are not put together.
    EXPECT_EQ(quillorna::windowTitles(workspace, chatApplicationId), QStringList {QStringLiteral("Anna")});
}

TEST_F(ContactDetectionTest, DetectTakesASingleTitleAtOnceAndOffersSeveral)
{
    const auto chat = application(chatApplicationId, 7);
    workspace.running = {chat};
    const auto detected = rule(chatApplicationId, QStringLiteral("old"));
    setRules({detected});
    // The row knows its rule by id and asks the workspace again at each detect, so the titles can
    // change between the steps below.
    ContactRowModel row(binding(), detected.id, workspace);
    // Counts both opening and closing of the picker.
    QSignalSpy pickerShown(&row, &ContactRowModel::titlePickerShownChanged);

    // No title: nothing changes, nothing opens.
    workspace.setWindowTitles(chat, {});
    row.detect();
    EXPECT_EQ(rules().first().contactFilter, QStringLiteral("old"));
    // An empty result keeps the old filter rather than clearing it.
    EXPECT_EQ(profileWrites, 0);
    EXPECT_FALSE(row.isShowingTitlePicker());

    // One title: it is the filter at once, in one write.
    workspace.setWindowTitles(chat, {QStringLiteral("Anna — Chat")});
    row.detect();
    // The filter gets the cleaned title, with the dash replaced, and not the raw one.
    EXPECT_EQ(rules().first().contactFilter, QStringLiteral("Anna - Chat"));
    EXPECT_EQ(profileWrites, 1);
    EXPECT_FALSE(row.isShowingTitlePicker());
    // With a single title there is nothing to choose, so no list is left behind.
    EXPECT_TRUE(row.detectedTitles().isEmpty());

    // Two titles: offered, and nothing is written until one is picked.
    workspace.setWindowTitles(chat, {QStringLiteral("Ben | Microsoft Teams"), QStringLiteral("Cleo")});
    row.detect();
    // The count is still that of the single-title step.
    EXPECT_EQ(profileWrites, 1);
    EXPECT_TRUE(row.isShowingTitlePicker());
    // The titles are offered already cleaned, so picking one stores just what the user saw.
    EXPECT_EQ(row.detectedTitles(), (QStringList {QStringLiteral("Ben"), QStringLiteral("Cleo")}));
    row.selectTitle(QStringLiteral("Cleo"));
    EXPECT_EQ(rules().first().contactFilter, QStringLiteral("Cleo"));
    EXPECT_EQ(profileWrites, 2);
    EXPECT_FALSE(row.isShowingTitlePicker());
    // One opening and one closing. The earlier calls with no title and with one title sent no
    // signal.
    EXPECT_EQ(pickerShown.count(), 2);

    // Dismissed: closes without a write.
    row.detect();
    // The two titles are still in place, so the detect before this opened the picker again.
    row.dismissTitles();
    EXPECT_FALSE(row.isShowingTitlePicker());
    EXPECT_EQ(rules().first().contactFilter, QStringLiteral("Cleo"));
    EXPECT_EQ(profileWrites, 2);
}

TEST_F(ContactDetectionTest, TheFilterIsStoredAsTypedAndOnlyForARuleThatStillExists)
{
    const auto kept = rule(chatApplicationId);
    const auto gone = rule(chatApplicationId);
    setRules({kept, gone});
    ContactRowModel keptRow(binding(), kept.id, workspace);
    ContactRowModel goneRow(binding(), gone.id, workspace);

    // Typed text keeps its outer spaces, unlike a detected title. Since the filter is stored at
    // each keystroke, trimming would swallow a space typed between two words.
    keptRow.setContactFilter(QStringLiteral(" Anna "));
    EXPECT_EQ(rules().first().contactFilter, QStringLiteral(" Anna "));
    EXPECT_EQ(profileWrites, 1);

    setRules({kept});
    // setRules has taken the rule away and set the count back to zero. The row's id finds nothing,
    // so there is no write and the rule is not created again.
    goneRow.setContactFilter(QStringLiteral("Ben"));
    EXPECT_EQ(profileWrites, 0);
    EXPECT_EQ(rules().size(), 1);
    EXPECT_FALSE(goneRow.canDetect());
}

TEST_F(ContactDetectionTest, DetectNeedsAnApplicationAndTheCaptionQuotesAnyNonEmptyFilter)
{
    const auto withoutApplication = rule(QString());
    setRules({withoutApplication});
    ContactRowModel row(binding(), withoutApplication.id, workspace);
    EXPECT_FALSE(row.canDetect());

    // Without a filter there is no caption. A single space does count as a filter, and the quotes
    // make it visible.
    EXPECT_EQ(ContactRowModel::captionFor(QString()), QString());
    EXPECT_EQ(
        ContactRowModel::captionFor(QStringLiteral(" ")), QStringLiteral("Matches when window title contains: \" \""));
    EXPECT_EQ(ContactRowModel::captionFor(QStringLiteral("Anna")),
        QStringLiteral("Matches when window title contains: \"Anna\""));
}

}  // namespace

namespace {

// A very long window title keeps the popover within its width; the choice is still the
// whole title.
TEST(TitlePickerPopoverTest, ALongTitleKeepsThePopoverNarrowAndIsChosenWhole)
{
    QWidget anchor;
    anchor.resize(200, 30);
    anchor.show();
    // 197 characters, 190 of them a wide letter with no place to break, so the title at its full
    // length would need far more than the allowed width.
    const QString title = QStringLiteral("Anna - ") + QString(190, QLatin1Char('w'));
    QString chosen;
    auto* popover = new quillorna::TitlePickerPopover(
        {title, QStringLiteral("Ben")}, [&](const QString& picked) { chosen = picked; }, &anchor);
    popover->popUp(&anchor);
    EXPECT_LE(popover->width(), 420);
    // The buttons come in the order of the titles, so the first is the long one.
    const QList<QPushButton*> offered = popover->findChildren<QPushButton*>();
    ASSERT_EQ(offered.size(), 2);
    // Checks the width the button asks for, not just the one it was given; otherwise it could be
    // cut off inside a narrow popover.
    EXPECT_LE(offered.first()->sizeHint().width(), popover->width());
    // The button may show a shortened title, so the whole one has to be readable in the tooltip.
    EXPECT_EQ(offered.first()->toolTip(), title);
    offered.first()->click();
    // The callback gets the title as it was passed in, since a shortened one would not work as a
    // filter.
    EXPECT_EQ(chosen, title);
}

}  // namespace
