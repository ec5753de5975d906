// The Profiles page drawn on the test desktop with nothing cut off, and saved for a person
// to look at: the page with a selected profile, the preset menu, both preset sheets and the
// delete confirmation.

#include "DesktopFixture.h"
#include "LayoutFaults.h"

#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/Workspace.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "support/FakeDictationCollaborators.h"
#include "support/Screenshots.h"
#include "ui/ai-profiles/CustomPresetEditor.h"
#include "ui/ai-profiles/PresetPicker.h"
#include "ui/ai-profiles/PresetPickerModel.h"
#include "ui/ai-profiles/ProfileDetailView.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"

#include <QComboBox>
#include <QMessageBox>
#include <QScrollBar>

namespace {

using testing_support::DesktopTest;

// Drives one page through its states in a single run: settings are filled first, the page is built
// over them, and each state is reached through the page's own models or widgets, then saved as a
// picture and checked for faults. The states build on each other, since the preset picker belongs
// to the editor that appears once a profile is selected, and the confirmation to the sheet the
// picker opened.
class ProfilesPageOnDesktopTest : public DesktopTest
{
protected:
    // The three objects handed to `settings` stand before it because members are constructed in
    // declaration order and destroyed in reverse.
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication desktop;
    quillorna::AppSettings settings {defaults, updater, desktop};
    testing_support::FakeTranslator translator;

    // What a user would find wrong in `window` as drawn now, named after its picture.
    static void expectNoLayoutFaults(QWidget& window, const char* picture)
    {
        const QStringList faults = testing_support::layoutFaults(window);
        // A fault fails the test without ending it, so one run still saves and checks the later
        // pictures.
        EXPECT_TRUE(faults.isEmpty()) << picture << ":\n" << faults.join('\n').toStdString();
    }
};

TEST_F(ProfilesPageOnDesktopTest, ThePageAndItsSheetsAreDrawnWithoutLayoutFaults)
{
    translator.deepLKey = QStringLiteral("key:fx");
    // The id is made once and used again below: the profile refers to the preset by it, and the
    // edit sheet is opened with this same value.
    const quillorna::CustomPreset email {
        QUuid::createUuid(), QStringLiteral("Polite email"), QStringLiteral("Rewrite as a polite German email.")};
    settings.setCustomPresets({email});
    quillorna::Profile work;
    work.id = QUuid::createUuid();
    work.name = QStringLiteral("Work chats");
    work.detectionRules = {{QUuid::createUuid(), QStringLiteral("Slack"), QStringLiteral("Anna")},
        {QUuid::createUuid(), QStringLiteral("Slack"), QString()},
        {QUuid::createUuid(), QStringLiteral("thunderbird"), QString()}};
    work.inputLanguageCode = QStringLiteral("de");
    work.outputLanguageCode = QStringLiteral("de");
    work.aiPostProcessing = true;
    work.aiPreset = quillorna::AIPreset::custom;
    work.customPresetID = email.id;
    // Appended to a copy of the current list, so the profiles already there stay beside the new
    // one.
    QList<quillorna::Profile> profiles = settings.profiles();
    profiles.append(work);
    settings.setProfiles(profiles);

    quillorna::ProfileSettingsView page(
        settings, translator, platform::Workspace::shared(), [](QWidget*) { return std::nullopt; });
    page.resize(750, 520);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    testing_support::saveScreenshot(page, QStringLiteral("profiles-page-nothing-selected"));
    expectNoLayoutFaults(page, "profiles-page-nothing-selected");

    // The editor is fetched only after the selection and a turn of the event loop, and checked for
    // null because everything below goes through it.
    page.model().select(work.id);
    QCoreApplication::processEvents();
    quillorna::ProfileDetailView* editor = page.editor();
    ASSERT_NE(editor, nullptr);
    QTest::qWait(100);
    testing_support::saveScreenshot(page, QStringLiteral("profiles-page-editor-top"));
    expectNoLayoutFaults(page, "profiles-page-editor-top");
    // The editor is taller than one picture may show, so it is drawn at both ends of its scroll
    // range; the wait above gives the layout time to settle before the maximum is read.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
    QTest::qWait(100);
    testing_support::saveScreenshot(page, QStringLiteral("profiles-page-editor-bottom"));
    expectNoLayoutFaults(page, "profiles-page-editor-bottom");

    quillorna::PresetPicker* picker = editor->presetPicker();
    picker->menu()->showPopup();
    QTest::qWait(300);
    // A combo box popup is a window of its own, so the screen is captured here instead of the page
    // alone.
    testing_support::saveScreenOf(page, QStringLiteral("profiles-preset-menu"));
    expectNoLayoutFaults(page, "profiles-preset-menu");
    picker->menu()->hidePopup();

    picker->model().applySelection(quillorna::PresetSelection::newCustom());
    ASSERT_NE(picker->editor(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->editor()));
    testing_support::saveScreenshot(*picker->editor(), QStringLiteral("profiles-new-preset-sheet"));
    expectNoLayoutFaults(*picker->editor(), "profiles-new-preset-sheet");
    // The first sheet is dismissed before the second opens, and `picker->editor()` is asked for
    // again each time instead of keeping a pointer to a closed sheet.
    picker->editor()->reject();
    QTest::qWait(50);

    picker->model().editPreset(email);
    ASSERT_NE(picker->editor(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker->editor()));
    testing_support::saveScreenshot(*picker->editor(), QStringLiteral("profiles-edit-preset-sheet"));
    expectNoLayoutFaults(*picker->editor(), "profiles-edit-preset-sheet");

    const std::unique_ptr<QMessageBox> confirmation = quillorna::deleteConfirmation(picker->editor());
    // `show()` returns at once, where `exec()` would block in its own event loop and the picture
    // could not be taken from here.
    confirmation->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(confirmation.get()));
    testing_support::saveScreenshot(*confirmation, QStringLiteral("profiles-delete-preset-confirmation"));
    expectNoLayoutFaults(*confirmation, "profiles-delete-preset-confirmation");
    // Hidden without pressing a button, so nothing is confirmed; the box goes first because the
    // sheet is its parent.
    confirmation->hide();
    picker->editor()->reject();
}

}  // namespace
