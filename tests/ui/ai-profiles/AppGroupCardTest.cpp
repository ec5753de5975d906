// The application card as a user meets it, offscreen: its menu, rows and
// buttons, and that typing stores every keystroke without the field losing its
// place.

#include "ProfileEditingFixture.h"

#include "ui/ai-profiles/AppGroupCard.h"
#include "ui/ai-profiles/ContactRow.h"

#include "support/QtPrinters.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using profile_editing_test::ProfileEditingFixture;
using quillorna::AppGroupCard;
using quillorna::groupRulesByApp;

const QString chatAppId = QStringLiteral("org.example.Chat");

class AppGroupCardTest : public ProfileEditingFixture
{
protected:
    // The rules must be set before this call, and the group index must exist, since at() does not
    // allow a missing one. The chooser reads chosenApplication at the click and not now, so a test
    // may set it after the card is built.
    std::unique_ptr<AppGroupCard> makeCard(int group = 0)
    {
        auto card = std::make_unique<AppGroupCard>(*settings, profileId,
            groupRulesByApp(*binding().profile()).at(group), workspace, [this](QWidget*) { return chosenApplication; });
        card->show();
        // Focus and key events need a window that is really shown, so the card is not handed out
        // before that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        return card;
    }

    // Stands in for the answer of the file dialog; empty means the user cancelled.
    std::optional<QString> chosenApplication;
};

TEST_F(AppGroupCardTest, TypingAFilterWritesOncePerKeystrokeAndTheFieldKeepsItsPlace)
{
    setRules({rule(chatAppId, QStringLiteral("Anna")), rule(chatAppId)});
    auto card = makeCard();
    ASSERT_EQ(card->contactRows().size(), 2);
    // The second rule has an empty filter, so the field starts empty and holds just what is typed.
    QLineEdit* field = card->contactRows().at(1)->filterField();
    field->setFocus();
    // A field has focus only while its window is the active one, so the test activates the window
    // itself.
    QApplication::setActiveWindow(card.get());

    QTest::keyClicks(field, QStringLiteral("Ben"));
    // Three letters are three writes, each of which changes the profile the card shows. The field
    // must come through all of them with its text, cursor and focus.
    EXPECT_EQ(profileWrites, 3);
    EXPECT_EQ(rules().at(1).contactFilter, QStringLiteral("Ben"));
    EXPECT_EQ(field->text(), QStringLiteral("Ben"));
    EXPECT_EQ(field->cursorPosition(), 3);
    EXPECT_TRUE(field->hasFocus());

    // A keystroke in the middle keeps the cursor where it was typed.
    field->setCursorPosition(1);
    // The r goes in after the B, so Ben becomes Bren and the cursor moves from 1 to 2. Filling the
    // field again from the stored filter would send the cursor to the end, at 4.
    QTest::keyClick(field, Qt::Key_R);
    EXPECT_EQ(rules().at(1).contactFilter, QStringLiteral("Bren"));
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_EQ(card->contactRows().at(1)->captionLabel()->text(),
        QStringLiteral("Matches when window title contains: \"Bren\""));
}

TEST_F(AppGroupCardTest, BuildingTheCardWritesNothingAndOnlyAUserChoiceSetsTheApp)
{
    setRules({rule(chatAppId, QStringLiteral("Anna")), rule(chatAppId)});
    workspace.running = {application(chatAppId, 4)};
    auto card = makeCard();
    EXPECT_EQ(profileWrites, 0);

    QComboBox* menu = card->applicationMenu();
    EXPECT_EQ(menu->itemText(0), QStringLiteral("Select an app..."));
    EXPECT_EQ(menu->currentData().toString(), chatAppId);
    // Giving the card the group it already has selects the menu's entry again in code, which must
    // not pass for a user's choice.
    card->setGroup(card->group());
    EXPECT_EQ(profileWrites, 0);

    const int mail = menu->findData(QStringLiteral("thunderbird"));
    ASSERT_GE(mail, 0);
    // QComboBox sends activated for a user's choice and not for setCurrentIndex, so the test moves
    // the index and then emits the signal itself.
    menu->setCurrentIndex(mail);
    emit menu->activated(mail);
    // The card has two rules and the application is written once for each; their filters stay.
    EXPECT_EQ(profileWrites, 2);
    EXPECT_EQ(rules().at(0).appBundleIdentifier, QStringLiteral("thunderbird"));
    EXPECT_EQ(rules().at(0).contactFilter, QStringLiteral("Anna"));
}

TEST_F(AppGroupCardTest, TheFolderButtonSetsTheChosenApplicationAndACancelChangesNothing)
{
    setRules({rule(QString())});
    auto card = makeCard();
    // Row 0 is "Select an app...", the place of a rule without an application.
    EXPECT_EQ(card->applicationMenu()->currentIndex(), 0);
    EXPECT_FALSE(card->addContactButton()->isEnabled());
    EXPECT_EQ(card->addContactButton()->toolTip(), QStringLiteral("Pick an app first"));
    EXPECT_FALSE(card->contactRows().first()->detectButton()->isEnabled());
    // The card has one rule, so there is nothing to remove from it row by row.
    EXPECT_TRUE(card->contactRows().first()->removeButton()->isHidden());

    // chosenApplication is still empty here, which makes this click a cancelled dialog.
    QTest::mouseClick(card->browseButton(), Qt::LeftButton);
    EXPECT_EQ(profileWrites, 0);

    chosenApplication = QStringLiteral("org.example.Viewer");
    QTest::mouseClick(card->browseButton(), Qt::LeftButton);
    EXPECT_EQ(profileWrites, 1);
    EXPECT_EQ(rules().first().appBundleIdentifier, QStringLiteral("org.example.Viewer"));
    // No setGroup comes in between: the detect button follows the write by itself.
    EXPECT_TRUE(card->contactRows().first()->detectButton()->isEnabled());
}

TEST_F(AppGroupCardTest, RowsFollowTheGroupAndRemoveButtonsShowOnlyForSeveralRules)
{
    const auto anna = rule(chatAppId, QStringLiteral("Anna"));
    setRules({anna});
    auto card = makeCard();
    quillorna::ContactRow* annaRow = card->contactRows().first();
    EXPECT_TRUE(annaRow->removeButton()->isHidden());

    QTest::mouseClick(card->addContactButton(), Qt::LeftButton);
    EXPECT_EQ(profileWrites, 1);
    // The added rule is in the profile after the click. The test then hands the card the regrouped
    // rules, now two ids, as its owner has to do.
    card->setGroup(groupRulesByApp(*binding().profile()).first());
    ASSERT_EQ(card->contactRows().size(), 2);
    // The row of the rule that stayed is the same widget.
    EXPECT_EQ(card->contactRows().first(), annaRow);
    // The same widget shows its button now that the group has two rules.
    EXPECT_FALSE(annaRow->removeButton()->isHidden());

    QTest::mouseClick(annaRow->removeButton(), Qt::LeftButton);
    EXPECT_EQ(profileWrites, 2);
    EXPECT_EQ(rules().size(), 1);
    // What remains is the rule added by the click, not Anna's.
    EXPECT_NE(rules().first().id, anna.id);

    // The card still holds the group of two ids, one of them already gone. Removing the card takes
    // out the one that is left, in a single write.
    QTest::mouseClick(card->removeButton(), Qt::LeftButton);
    EXPECT_EQ(profileWrites, 3);
    EXPECT_TRUE(rules().isEmpty());
}

}  // namespace
