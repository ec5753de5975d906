// The Profiles page, its editor, the preset menu and the preset sheet as a user meets
// them, offscreen.

#include "ProfileEditingFixture.h"

#include "support/FakeDictationCollaborators.h"
#include "ui/ai-profiles/CustomPresetEditor.h"
#include "ui/ai-profiles/PresetPicker.h"
#include "ui/ai-profiles/PresetPickerModel.h"
#include "ui/ai-profiles/ProfileDetailView.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"

#include "support/QtPrinters.h"
#include "ui/ThemeSwitch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

namespace {

using profile_editing_test::ProfileEditingFixture;
using quillorna::AIPreset;
using quillorna::CustomPreset;

// Brings the widgets up to date after a change. Call it before reading editor() or a widget's
// visibility, since part of the work is posted to the event loop.
void settle()
{
    QCoreApplication::processEvents();
    // processEvents() does not run deferred deletes when no event loop is active, so they are sent
    // here explicitly; nullptr means for every object. Without this, widgets given to
    // deleteLater() would linger through the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds real widgets over the fixture's settings. The translator is a member while pages and
// editors are locals of each test, so it outlives the widgets that refer to it.
class ProfilesPageTest : public ProfileEditingFixture
{
protected:
    // Shows the page at a fixed size and waits until it is exposed, because visibility, focus and
    // width checks mean nothing before that.
    std::unique_ptr<quillorna::ProfileSettingsView> makePage()
    {
        auto page = std::make_unique<quillorna::ProfileSettingsView>(
            *settings, translator, workspace, [](QWidget*) { return std::nullopt; });
        page->resize(750, 520);
        page->show();
        // ASSERT_TRUE cannot be used here, since it returns without a value and this function has
        // to return the page.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return page;
    }

    testing_support::FakeTranslator translator;
};

TEST_F(ProfilesPageTest, NothingIsSelectedAtFirstAndPlusTwiceSelectsTheSecondNewProfile)
{
    auto page = makePage();
    EXPECT_EQ(page->list()->count(), 2);
    // Having profiles is not enough: until one is selected the page has no editor, only the
    // placeholder, and there is nothing to remove.
    EXPECT_EQ(page->editor(), nullptr);
    EXPECT_TRUE(page->placeholder()->isVisible());
    EXPECT_FALSE(page->removeButton()->isEnabled());

    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    QTest::mouseClick(page->addButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(profileWrites, 2);
    ASSERT_EQ(page->list()->count(), 4);
    ASSERT_NE(page->editor(), nullptr);
    // Two profiles from the fixture and two added ones put the second new profile at index 3.
    EXPECT_EQ(page->editor()->model().binding().profileId(), settings->profiles().at(3).id);
    EXPECT_EQ(page->editor()->nameField()->text(), QStringLiteral("New Profile"));
    EXPECT_TRUE(page->removeButton()->isEnabled());
    // A new profile starts with one empty rule, and the editor shows one card for it.
    ASSERT_EQ(page->editor()->cards().size(), 1);
}

TEST_F(ProfilesPageTest, TypingANameWritesOncePerKeystrokeKeepsTheFieldAndTheRowFollows)
{
    auto page = makePage();
    page->model().select(profileId);
    settle();
    // Kept to be compared after typing: the writes must not make the page build a new editor.
    quillorna::ProfileDetailView* editor = page->editor();
    ASSERT_NE(editor, nullptr);
    QLineEdit* name = editor->nameField();
    // A widget gets the keyboard focus only in the active window, and hasFocus() is checked below.
    QApplication::setActiveWindow(page.get());
    name->setFocus();
    // Moves the cursor to the end without selecting, so that the typed text follows "Work" instead
    // of replacing it.
    name->end(false);

    QTest::keyClicks(name, QStringLiteral(" Mail"));
    settle();
    // " Mail" has five characters, the space included, and each is stored as it is typed.
    EXPECT_EQ(profileWrites, 5);
    EXPECT_EQ(binding().profile()->name, QStringLiteral("Work Mail"));
    // A rebuilt editor would take the focus and the cursor position away in the middle of a word.
    // The cursor at 9 is the end of "Work Mail".
    EXPECT_EQ(page->editor(), editor);
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->cursorPosition(), 9);
    // Row 0 is the edited profile, and the first label in a row holds its name.
    const QList<QLabel*> rowLabels = page->list()->itemWidget(page->list()->item(0))->findChildren<QLabel*>();
    ASSERT_FALSE(rowLabels.isEmpty());
    EXPECT_EQ(rowLabels.first()->text(), QStringLiteral("Work Mail"));
}

// The editor's translation line follows the DeepL key as it is read, stored elsewhere or
// removed: it used to keep saying that no key was there until the editor was opened anew.
TEST_F(ProfilesPageTest, TheTranslationLineFollowsTheDeepLKeyWhileTheEditorIsOpen)
{
    const QString withoutKey = QStringLiteral("Linux has no built-in translation. Add a DeepL API key in the AI & "
                                              "Language tab to translate without AI post-processing.");
    const QString withKey = QStringLiteral("Translation uses DeepL (your key is configured in the AI & Language "
                                           "tab). Fast, high quality, works on any Linux desktop.");
    quillorna::ProfileDetailView editor(binding(), translator, workspace, [](QWidget*) { return std::nullopt; });
    editor.show();
    // QComboBox sends activated only for a user's choice, so the test emits it by hand;
    // setCurrentIndex() alone would not reach the code that stores the language.
    emit editor.outputPicker()->activated(editor.outputPicker()->findData(QStringLiteral("de")));
    settle();
    ASSERT_EQ(editor.translationPathLabel()->text(), withoutKey);

    // Nothing touches the editor between the change and the check, so the new text can only come
    // from the editor following the translator.
    translator.changeDeepLKey(QStringLiteral("key:fx"));
    settle();
    EXPECT_EQ(editor.translationPathLabel()->text(), withKey);

    translator.changeDeepLKey(std::nullopt);
    settle();
    EXPECT_EQ(editor.translationPathLabel()->text(), withoutKey);
}

TEST_F(ProfilesPageTest, PickersWriteOnlyOnAUserChoiceAndAnUnchangedChoiceStillWrites)
{
    quillorna::ProfileDetailView editor(binding(), translator, workspace, [](QWidget*) { return std::nullopt; });
    editor.show();
    settle();
    // Filling the pickers with the profile's values while the editor opens must not be mistaken
    // for a choice.
    EXPECT_EQ(profileWrites, 0);
    EXPECT_EQ(editor.enginePicker()->currentData().toString(), QStringLiteral("global"));
    EXPECT_EQ(editor.enginePicker()->itemText(0), QStringLiteral("Use global setting (Built-in (PocketSphinx))"));
    // The global row and seven engines; adding an engine changes this number.
    EXPECT_EQ(editor.enginePicker()->count(), 8);

    const int deepgram = editor.enginePicker()->findData(QStringLiteral("deepgram"));
    emit editor.enginePicker()->activated(deepgram);
    // The same row a second time is stored again, as setEngineChoice() does in the model, so the
    // count is 2.
    emit editor.enginePicker()->activated(deepgram);
    EXPECT_EQ(profileWrites, 2);
    EXPECT_EQ(binding().profile()->engineOverride, quillorna::STTEngineType::deepgram);

    const int bulgarian = editor.outputPicker()->findData(QStringLiteral("bg-BG"));
    // The suffix marks a language that cannot be translated without AI. zh-CN, checked further
    // down, has a path through DeepL and carries no suffix.
    EXPECT_EQ(editor.outputPicker()->itemText(bulgarian), QStringLiteral("Bulgarian (AI only)"));
    emit editor.outputPicker()->activated(bulgarian);
    settle();
    EXPECT_EQ(binding().profile()->outputLanguageCode, QStringLiteral("bg-BG"));
    EXPECT_TRUE(editor.backendLine()->isVisible());
    EXPECT_EQ(editor.translationPathLabel()->text(),
        QStringLiteral("This language requires AI post-processing — enable it below and configure an API key in the AI "
                       "& Language tab."));
    EXPECT_EQ(editor.outputPicker()->itemText(editor.outputPicker()->findData(QStringLiteral("zh-CN"))),
        QStringLiteral("Chinese (Simplified)"));
    // The preset picker is of use only with AI post-processing on, so it stays hidden until the
    // toggle is clicked.
    EXPECT_FALSE(editor.presetPicker()->isVisible());
    editor.aiToggle()->click();
    settle();
    EXPECT_TRUE(binding().profile()->aiPostProcessing);
    EXPECT_TRUE(editor.presetPicker()->isVisible());
}

TEST_F(ProfilesPageTest, ThePresetMenuHasItsSectionsAndSelectsNoRowForAnOwnInstruction)
{
    // The picker is never shown in this test, so the checks on its parts use isHidden(), which
    // tells whether a widget was hidden explicitly; isVisible() would be false for all of them.
    quillorna::PresetPicker picker(binding());
    QComboBox* menu = picker.menu();
    EXPECT_EQ(menu->itemText(0), QStringLiteral("Built-in"));
    auto* items = qobject_cast<QStandardItemModel*>(menu->model());
    ASSERT_NE(items, nullptr);
    // Section headings are rows of the same menu, disabled so that they cannot be chosen. Row
    // numbers therefore include them.
    EXPECT_FALSE(items->item(0)->isEnabled());
    EXPECT_EQ(menu->currentText(), QStringLiteral("Clean & Correct"));
    // The heading for custom presets appears only once there is at least one.
    EXPECT_EQ(menu->findText(QStringLiteral("Your Custom Presets")), -1);
    EXPECT_EQ(menu->itemText(menu->count() - 1), QStringLiteral("+ New custom preset…"));

    const CustomPreset pirate {QUuid::createUuid(), QStringLiteral("Pirate"), QStringLiteral("Talk like a pirate.")};
    settings->setCustomPresets({pirate});
    binding().update([](quillorna::Profile& profile) {
        // With no preset and no custom id, this text makes the profile's selection
        // builtIn(AIPreset::custom). The menu has no row for that, so the current index becomes
        // -1.
        profile.tonePrompt = QStringLiteral("Be brief.");
        return true;
    });
    // The changes above went past the picker, so it is told to read the settings again.
    picker.refresh();
    EXPECT_NE(menu->findText(QStringLiteral("Your Custom Presets")), -1);
    EXPECT_EQ(menu->currentIndex(), -1);
    EXPECT_EQ(picker.instructionLabel()->text(), QStringLiteral("Be brief."));

    // The new-preset row opens the sheet; the menu keeps showing the profile's choice.
    profileWrites = 0;
    const int newRow = menu->count() - 1;
    // A real click moves the combo box to the row before activated is sent. Doing the same here
    // makes the picker put the index back to -1 itself.
    menu->setCurrentIndex(newRow);
    emit menu->activated(newRow);
    ASSERT_NE(picker.editor(), nullptr);
    EXPECT_EQ(profileWrites, 0);
    EXPECT_EQ(menu->currentIndex(), -1);
    picker.editor()->nameField()->setText(QStringLiteral("Email"));
    picker.editor()->promptField()->setPlainText(QStringLiteral("Write an email."));
    QTest::mouseClick(picker.editor()->saveButton(), Qt::LeftButton);
    // Saving closes the sheet, and its widget has to be gone before editor() is checked.
    settle();
    EXPECT_EQ(picker.editor(), nullptr);
    EXPECT_EQ(settings->customPresets().size(), 2);
    // Saving stores the preset beside pirate and also chooses it for the profile, which replaces
    // the own instruction and brings up the edit button.
    EXPECT_EQ(menu->currentText(), QStringLiteral("Email"));
    EXPECT_FALSE(picker.editButton()->isHidden());
}

TEST_F(ProfilesPageTest, ThePresetSheetTitlesDeleteAndSaveFollowItsText)
{
    struct Case {
        QString name;
        QString prompt;
        bool editing;
        bool canSave;
    };
    // A preset whose texts are both empty is new; the others here count as being edited. Saving
    // asks more: name and prompt must each hold something besides white space, so three spaces or
    // two line breaks are not enough. A trailing space or line break does no harm.
    const QList<Case> cases {
        {"", "", false, false},
        {"E", "", true, false},
        {"   ", "x", true, false},
        {"Email", " \t", true, false},
        {"Email", "\n\n", true, false},
        {"Email ", "Write.\n", true, true},
    };
    for (const Case& testCase : cases) {
        const CustomPreset preset {QUuid::createUuid(), testCase.name, testCase.prompt};
        EXPECT_EQ(quillorna::customPresetIsEditing(preset), testCase.editing) << testCase.name.toStdString();
        EXPECT_EQ(quillorna::customPresetCanSave(preset), testCase.canSave) << testCase.name.toStdString();
    }

    // These stay empty until their callback runs, so a bare truth check tells whether the sheet
    // has saved or deleted.
    std::optional<CustomPreset> saved;
    std::optional<QUuid> deleted;
    int cancelled = 0;
    const CustomPreset fresh {QUuid::createUuid(), QString(), QString()};
    quillorna::CustomPresetEditor editor(
        fresh, [&](const CustomPreset& preset) { saved = preset; }, [&](QUuid id) { deleted = id; },
        [&] { ++cancelled; });
    EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("New Custom Preset"));
    // The sheet is never shown here, so isHidden() is the check that tells a hidden button from
    // one whose window is not open.
    EXPECT_TRUE(editor.deleteButton()->isHidden());
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    // Enter saves. An auto-default Cancel button would take over Enter as soon as it had the
    // focus.
    EXPECT_TRUE(editor.saveButton()->isDefault());
    EXPECT_FALSE(editor.cancelButton()->autoDefault());

    // One edit to the name is enough to change the title and bring up Delete, although this preset
    // was never stored: the sheet goes by its text, not by the settings.
    editor.nameField()->setText(QStringLiteral("Email "));
    EXPECT_EQ(editor.titleLabel()->text(), QStringLiteral("Edit Custom Preset"));
    EXPECT_FALSE(editor.deleteButton()->isHidden());
    editor.promptField()->setPlainText(QStringLiteral("Write an email.\n"));
    ASSERT_TRUE(editor.saveButton()->isEnabled());

    bool asked = false;
    // Replaces the question to the user, so that no modal dialog stops the test; false is the
    // answer "do not delete".
    editor.confirmDelete = [&](QWidget*) {
        asked = true;
        return false;
    };
    QTest::mouseClick(editor.deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(asked);
    // A declined question must not reach the delete callback, and the sheet stays usable for the
    // save that follows.
    EXPECT_FALSE(deleted);

    QTest::mouseClick(editor.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(saved);
    // The sheet hands back the id it was given, so the receiver can match the preset, and both
    // texts come back with their trailing white space.
    EXPECT_EQ(saved->id, fresh.id);
    EXPECT_EQ(saved->name, QStringLiteral("Email "));
    EXPECT_EQ(saved->promptText, QStringLiteral("Write an email.\n"));
    // Saving ends the sheet through the save callback alone; a cancel as well would report two
    // outcomes for one sheet.
    EXPECT_EQ(cancelled, 0);
}

}  // namespace

namespace {

// The sheet says when the prompt is longer than what reaches the language model.
TEST_F(ProfilesPageTest, ThePresetSheetNotesAPromptPastTheLengthTheModelReads)
{
    quillorna::CustomPresetEditor editor(
        {QUuid::createUuid(), QStringLiteral("Long"), QString()}, [](const CustomPreset&) {}, [](QUuid) {}, [] {});
    // isVisible() is true only for a widget whose window is shown, so the checks on the note need
    // this.
    editor.show();
    const struct {
        int length;
        // The limit is inclusive: 200 characters fit and 201 bring up the note. The same sheet is
        // used throughout, so the note has to follow each change of the text.
        bool noted;
    } cases[] = {{10, false}, {200, false}, {201, true}, {600, true}};
    for (const auto& testCase : cases) {
        editor.promptField()->setPlainText(QString(testCase.length, QLatin1Char('w')));
        EXPECT_EQ(editor.lengthNote()->isVisible(), testCase.noted) << testCase.length;
    }
    // The text is still 600 characters long here, so the 200 in the note is the limit and not the
    // current length.
    EXPECT_TRUE(editor.lengthNote()->text().contains(QStringLiteral("200")));
}

// A preset with a very long name and an unbroken address keeps the profile editor within
// the page: the menu stays its width, the instruction wraps and stops growing.
TEST_F(ProfilesPageTest, ALongPresetNameOrWordKeepsTheEditorWithinThePage)
{
    // Each part strains the layout differently: 120 letters without a space for the menu, an
    // unbroken run of more than 300 characters for wrapping, then 40 spaces and 900 more
    // characters for the height.
    const CustomPreset wide {QUuid::createUuid(), QString(120, QLatin1Char('N')),
        QStringLiteral("See https://example.com/") + QString(300, QLatin1Char('x')) + QString(40, QLatin1Char(' '))
            + QString(900, QLatin1Char('y'))};
    settings->setCustomPresets({wide});
    binding().update([&](quillorna::Profile& profile) {
        // Without AI post-processing the preset picker is hidden and would put no strain on the
        // layout.
        profile.aiPostProcessing = true;
        profile.aiPreset = AIPreset::custom;
        profile.customPresetID = wide.id;
        return true;
    });
    const auto page = makePage();
    page->model().select(binding().profileId());
    settle();
    quillorna::ProfileDetailView* editor = page->editor();
    ASSERT_NE(editor, nullptr);
    // Wrapping changes heights, which can set off another round of layout, so the event loop gets
    // a little time before anything is measured.
    QTest::qWait(50);
    EXPECT_FALSE(editor->horizontalScrollBar()->isVisible());
    // The scroll bar could be switched off while the content still ran past the edge, so the
    // widths are compared as well.
    EXPECT_LE(editor->widget()->width(), editor->viewport()->width());
    quillorna::PresetPicker* picker = editor->presetPicker();
    // The name would need far more room than this; the menu must not take its width from its
    // longest row.
    EXPECT_LE(picker->menu()->width(), 400);
    // The box with the limited height is two levels above the label, so adding or removing a
    // container between them changes what is measured.
    EXPECT_LE(picker->instructionLabel()->parentWidget()->parentWidget()->height(), 200)
        << "the instruction box stops growing";
}

// The selected profile's name and applications read in the highlighted-text colour.
TEST_F(ProfilesPageTest, TheSelectedRowReadsInTheHighlightedTextColour)
{
    binding().update([](quillorna::Profile& profile) {
        // The rule gives the row an application line, so both the name and the second line are
        // checked. Nothing is running, so the line shows the identifier.
        profile.detectionRules = {{QUuid::createUuid(), QStringLiteral("org.example.chat"), QString()}};
        return true;
    });
    const auto page = makePage();
    page->model().select(binding().profileId());
    settle();
    QListWidget* list = page->list();
    ASSERT_GT(list->count(), 0);
    for (int index = 0; index < list->count(); ++index) {
        const bool selected = list->currentRow() == index;
        for (const QLabel* label : list->itemWidget(list->item(index))->findChildren<QLabel*>()) {
            // Empty labels show no colour, and the "Default" tag on a profile without rules is
            // left out of this rule.
            if (label->text().isEmpty() || label->text() == QStringLiteral("Default")) {
                continue;
            }
            const QColor shown = label->palette().color(label->foregroundRole());
            const QColor highlighted = label->palette().color(QPalette::HighlightedText);
            // Works both ways: labels of the selected row must have the highlighted colour and
            // those of the other rows must not.
            EXPECT_EQ(shown == highlighted, selected) << label->text().toStdString() << " in row " << index;
        }
    }
}

}  // namespace

namespace {

// The keyboard does what the mouse does: the arrows choose the profile the editor shows and
// the highlighted row reads in the highlighted-text colour; Tab goes on from the list to +
// and −; the rows and both buttons say what they are.
TEST_F(ProfilesPageTest, TheKeyboardChoosesTheProfileAndReachesPlusAndMinus)
{
    const auto page = makePage();
    page->activateWindow();
    // Key focus can only be checked in the active window, so the test stops here if the page does
    // not become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    QListWidget* list = page->list();
    list->setFocus();
    ASSERT_EQ(page->editor(), nullptr);

    const QList<quillorna::ProfileRow> rows = page->model().rows();
    ASSERT_EQ(rows.size(), 2);
    for (const int row : {0, 1}) {
        // Focus alone selects nothing, as the missing editor shows. Space selects the first row,
        // and Down then moves on to the second.
        QTest::keyClick(list, row == 0 ? Qt::Key_Space : Qt::Key_Down);
        settle();
        ASSERT_NE(page->editor(), nullptr) << "row " << row;
        EXPECT_EQ(page->editor()->model().binding().profileId(), rows[row].id);
        for (const QLabel* label : list->itemWidget(list->item(row))->findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->isVisibleTo(list)) {
                // The role is compared rather than the colour, so the check holds even in a
                // palette where two roles share a colour.
                EXPECT_EQ(label->foregroundRole(), QPalette::HighlightedText) << label->text().toStdString();
            }
        }
    }

    for (int row = 0; row < list->count(); ++row) {
        EXPECT_TRUE(list->item(row)->data(Qt::AccessibleTextRole).toString().startsWith(rows[row].name));
    }
    EXPECT_EQ(page->addButton()->accessibleName(), "Add profile");
    EXPECT_EQ(page->removeButton()->accessibleName(), "Remove profile");
    // Tab skips disabled buttons, so the last step depends on this. Remove is enabled because the
    // other profile has no rules either and would remain as the default.
    ASSERT_TRUE(page->removeButton()->isEnabled());
    // The focus is set again so that the Tab sequence starts from the list whatever the selection
    // did to it; Tab must then leave the list rather than move between rows.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->addButton());
    QTest::keyClick(page->addButton(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), page->removeButton());
}

}  // namespace

namespace {

// Choosing Dark while the page is open: the symbols drawn in a colour of the palette are
// drawn again in the new scheme's.
TEST_F(ProfilesPageTest, ASchemeSwitchRedrawsTheSymbolsInTheNewColours)
{
    const auto page = makePage();
    page->model().select(binding().profileId());
    settle();
    ASSERT_NE(page->editor(), nullptr);
    // Created after the page and its editor, so their symbols already exist in the old colours and
    // have to be drawn again.
    const ui_test::DarkSchemeWhileAlive dark;
    settle();
    // Read after the switch, so this is the new scheme's colour; a symbol left over from before
    // would not match it.
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    for (const QToolButton* button : {page->addButton(), page->removeButton()}) {
        EXPECT_TRUE(ui_test::nearlyEqual(testing_support::symbolColour(button->icon().pixmap(14)), buttonText))
            << button->accessibleName().toStdString();
    }
    for (const QToolButton* button : page->editor()->findChildren<QToolButton*>()) {
        // Buttons without a symbol have nothing to compare, and hidden ones are not seen by the
        // user.
        if (!button->icon().isNull() && button->isVisibleTo(page.get())) {
            const QColor drawn = testing_support::symbolColour(button->icon().pixmap(14));
            // The editor draws some symbols in the quieter placeholder colour, so either of the
            // two new colours is accepted here, while + and − above must have the button colour.
            EXPECT_TRUE(ui_test::nearlyEqual(drawn, buttonText)
                || ui_test::nearlyEqual(drawn, QApplication::palette().color(QPalette::PlaceholderText)))
                << button->text().toStdString() << " " << drawn.name().toStdString();
        }
    }
}

}  // namespace
