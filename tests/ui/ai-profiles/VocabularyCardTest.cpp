/*
 * Drives the real vocabulary widget with clicks and key presses and compares its rows with the
 * glossary in the settings. Edits travel from a row's fields to the settings, and a list assigned
 * directly to the settings travels back to the rows. Tests hold on to row pointers across such
 * changes, so they depend on rows being kept rather than rebuilt. The window must be shown and
 * active first, as the focus checks rely on it.
 */
#include "AISettingsFixture.h"

#include "ui/ai-profiles/VocabularyCard.h"
#include "ui/ai-profiles/VocabularyRow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using namespace testing_support;
using quillorna::GlossaryEntry;

class VocabularyCardView : public AISettingsFixture
{
protected:
    void SetUp() override
    {
        // A field's hasFocus() is true only in an active window, so each test starts once
        // activation is confirmed; a failure here skips the test body.
        card.resize(640, 400);
        card.show();
        QApplication::setActiveWindow(&card);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    }

    QList<GlossaryEntry> glossary() const { return settings.glossary(); }

    quillorna::VocabularyCard card {settings};
};

// The new row takes the keyboard, ready for its term: typing after Add fills the new entry,
// not the control that happened to follow Add.
TEST_F(VocabularyCardView, AddAppendsRowsAndTheNewRowTakesTheFocus)
{
    EXPECT_TRUE(card.emptyLabel()->isVisible());
    EXPECT_EQ(card.emptyLabel()->text(), "No entries yet. Click Add to create one.");

    card.addButton()->click();
    card.addButton()->click();

    EXPECT_FALSE(card.emptyLabel()->isVisible());
    ASSERT_EQ(card.rows().size(), 2);
    EXPECT_EQ(card.rows()[0]->entryId(), glossary()[0].id);
    EXPECT_EQ(card.rows()[1]->entryId(), glossary()[1].id);
    EXPECT_EQ(card.rows()[1]->canonicalField()->placeholderText(), "Canonical (e.g. Claude Code)");
    EXPECT_EQ(card.rows()[1]->aliasesField()->placeholderText(), "Heard as (comma-separated)");
    // Asks the window for its focus widget, which must be the field of the second row, the one
    // added last.
    EXPECT_EQ(card.window()->focusWidget(), card.rows()[1]->canonicalField());
}

TEST_F(VocabularyCardView, TypingStoresEachKeystrokeAndTheVariantsFieldTidiesWhenEditingEnds)
{
    card.addButton()->click();
    card.addButton()->click();
    // Kept through all the typing below, although every keystroke changes the glossary that the
    // card displays.
    auto* row = card.rows()[1];

    row->canonicalField()->setFocus();
    QTest::keyClicks(row->canonicalField(), " Claude Code");
    EXPECT_EQ(glossary()[1].canonical, " Claude Code");
    EXPECT_EQ(glossary()[0].canonical, "");
    EXPECT_TRUE(row->canonicalField()->hasFocus());

    row->aliasesField()->setFocus();
    QTest::keyClicks(row->aliasesField(), "cloud code ,  clod,");
    // The settings already hold the parsed list while the field still holds the raw text.
    EXPECT_EQ(glossary()[1].aliases, (QStringList {"cloud code", "clod"}));
    // The comma just typed stays while the user goes on typing.
    EXPECT_EQ(row->aliasesField()->text(), "cloud code ,  clod,");
    // The raw text is 19 characters long, so the cursor still stands at its end; rewriting the
    // field on each keystroke would lose the last comma and could move the cursor.
    EXPECT_EQ(row->aliasesField()->cursorPosition(), 19);

    // Return ends the editing, and only then is the text replaced by the joined aliases. The
    // stored list stays the same, as the tidy text parses to the same two pieces.
    QTest::keyClick(row->aliasesField(), Qt::Key_Return);
    EXPECT_EQ(row->aliasesField()->text(), "cloud code, clod");
    EXPECT_EQ(glossary()[1].aliases, (QStringList {"cloud code", "clod"}));
}

TEST_F(VocabularyCardView, DeletingTheMiddleRowKeepsTheOthersInOrder)
{
    for (int i = 0; i < 3; ++i) {
        card.addButton()->click();
        QTest::keyClicks(card.rows()[i]->canonicalField(), QString("term %1").arg(i));
    }
    const QUuid first = card.rows()[0]->entryId();
    const QUuid last = card.rows()[2]->entryId();

    card.rows()[1]->deleteButton()->click();
    // Carries out deletions postponed with deleteLater(), which otherwise wait for an event loop,
    // so the checks below run after such widgets are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(card.rows().size(), 2);
    EXPECT_EQ(card.rows()[0]->entryId(), first);
    EXPECT_EQ(card.rows()[1]->entryId(), last);
    EXPECT_EQ(card.rows()[1]->canonicalField()->text(), "term 2");
    ASSERT_EQ(glossary().size(), 2);
    EXPECT_EQ(glossary()[1].canonical, "term 2");
}

TEST_F(VocabularyCardView, AVocabularyChangedElsewhereShowsInPlace)
{
    card.addButton()->click();
    auto* row = card.rows()[0];
    // A copy: nothing changes in the settings or the card until it is assigned below.
    QList<GlossaryEntry> entries = glossary();
    entries[0].aliases = {"a", "b"};
    entries.prepend(GlossaryEntry {QUuid::createUuid(), "first", {}});

    settings.setGlossary(entries);

    ASSERT_EQ(card.rows().size(), 2);
    // The prepended entry pushes the old one from index 0 to 1, and the same widget must follow it
    // there, showing its new aliases.
    EXPECT_EQ(card.rows()[1], row);
    EXPECT_EQ(row->aliasesField()->text(), "a, b");
    EXPECT_EQ(card.rows()[0]->canonicalField()->text(), "first");
}

}  // namespace
