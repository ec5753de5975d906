// Where the keyboard is after a control acts, as a keyboard and screen-reader user meets it:
// a control that goes away hands the focus to its neighbour in the same row or list, never
// to another service's control or to the sidebar, where the next key would act; a recorder
// is named and says why it refused a key; a picker says what it is for, not only its value.

#include "DesktopFixture.h"
#include "PagesBuilt.h"
#include "SetupStepWalk.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingStep1Engine.h"
#include "app/OnboardingStep3Shortcut.h"
#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "pipeline/ApiKeyAccounts.h"
#include "platform/KeyboardCapture.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/ai-profiles/VocabularyCard.h"
#include "ui/ai-profiles/VocabularyRow.h"
#include "ui/settings/APIKeyEditorDialog.h"
#include "ui/settings/APIKeyRow.h"
#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/HotkeyRecorderView.h"
#include "ui/settings/SettingsView.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using quillorna::SettingsTab;
using Step = quillorna::OnboardingViewModel::Step;

class FocusAfterActionsWalkOnDesktopTest : public testing_support::DesktopTest,
                                           protected testing_support::WindowServices,
                                           protected testing_support::WalkNotes
{
protected:
    // A key as the user presses it: into the window, where Qt hands it to the focused control.
    static void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(window.windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }

    static bool activate(QWidget& window)
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    static QString focusName()
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr) {
            return QStringLiteral("nothing");
        }
        return focus->accessibleName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className())
                                                 : focus->accessibleName();
    }

    // The settings shell with the Connections and AI & Language pages on this test's keyring.
    std::unique_ptr<QWidget> openSettings(SettingsTab tab, quillorna::SettingsView** shown)
    {
        quillorna::SettingsPages pages = quillorna::allSettingsPages();
        pages.setFactory(SettingsTab::connections,
            [this](quillorna::AppSettings&) { return new quillorna::ConnectionsSettingsView(services); });
        pages.setFactory(SettingsTab::aiLanguage,
            [this](quillorna::AppSettings& s) { return new quillorna::AISettingsView(services, s); });
        auto window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new quillorna::SettingsView(settings, tab, pages, window.get());
        layout->addWidget(view);
        window->resize(820, 600);
        window->show();
        EXPECT_TRUE(activate(*window));
        EXPECT_TRUE(testing_support::pagesBuilt(*window));
        *shown = view;
        return window;
    }

    std::unique_ptr<quillorna::OnboardingWindow> openSetup()
    {
        auto setup
            = std::make_unique<quillorna::OnboardingWindow>(quillorna::OnboardingWindow::Services {settings, services,
                                                                notifications, platform::KeyboardCapture::shared()},
                [] {});
        setup->show();
        EXPECT_TRUE(activate(*setup));
        return setup;
    }

    // Change pressed with Space, a bare letter (refused) and F6 (recorded): the recorder
    // says what it waits for and why it refused, and the keyboard comes back to Change.
    void recordF6(QWidget& window, QPushButton* change, const std::function<quillorna::HotkeyRecorderView*()>& recorder,
        const QString& place)
    {
        change->setFocus(Qt::TabFocusReason);
        press(window, Qt::Key_Space);
        if (!waitFor([&] { return recorder() != nullptr && QApplication::focusWidget() == recorder(); })) {
            note(place, {QStringLiteral("Change did not start a recording with the recorder focused")});
            return;
        }
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(recorder());
        if (reader->text(QAccessible::Name) != QStringLiteral("Press the new shortcut")) {
            note(place, {QStringLiteral("the recorder is named \"%1\"").arg(reader->text(QAccessible::Name))});
        }
        press(window, Qt::Key_A);
        const QString refusal = QAccessible::queryAccessibleInterface(recorder())->text(QAccessible::Description);
        if (!refusal.startsWith(QStringLiteral("Add Ctrl, Alt or Super"))) {
            note(place, {QStringLiteral("a refused key is not told to a screen reader (\"%1\")").arg(refusal)});
        }
        press(window, Qt::Key_F6);
        if (!waitFor([&] { return recorder() == nullptr; })) {
            note(place, {QStringLiteral("F6 did not end the recording")});
            return;
        }
        QCoreApplication::processEvents();
        if (QApplication::focusWidget() != change) {
            note(place, {QStringLiteral("after F6 the focus is on %1, not on Change").arg(focusName())});
        }
    }

    // Every picker shown in `window` that a reader knows only by its value: no label says what
    // it is for.
    static QStringList pickersNamedByTheirValue(QWidget& window)
    {
        QStringList faults;
        for (QComboBox* picker : window.findChildren<QComboBox*>()) {
            if (!picker->isVisibleTo(&window)) {
                continue;
            }
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(picker);
            const auto labels = reader->relations(QAccessible::Label);
            const QString label = labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
            if (label.isEmpty() || label == picker->currentText()) {
                faults << QStringLiteral("the picker showing \"%1\" has no caption").arg(picker->currentText());
            }
        }
        return faults;
    }
};

// The setup's shortcut step and the Dictation tab: after F6 is recorded, Return acts on
// Change, not on Back (which went back to the first step) or the sidebar's tab.
TEST_F(FocusAfterActionsWalkOnDesktopTest, ARecordedShortcutGivesTheKeyboardBackToChange)
{
    {
        const auto setup = openSetup();
        ASSERT_TRUE(testing_support::showSetupStep(*setup, Step::shortcut));
        auto* step = qobject_cast<quillorna::OnboardingStep3Shortcut*>(setup->stepView());
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->changeButton()->accessibleName(), "Change shortcut");
        recordF6(
            *setup, step->changeButton(), [step] { return step->recorder(); }, QStringLiteral("setup-3"));
        EXPECT_EQ(settings.globalHotkey(), "F6");
        EXPECT_EQ(setup->viewModel().currentStep.value(), Step::shortcut);
    }
    quillorna::SettingsView* view = nullptr;
    const auto window = openSettings(SettingsTab::dictation, &view);
    auto* page = window->findChild<quillorna::DictationSettingsView*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitFor([&] { return page->cardsShown(); }));
    EXPECT_EQ(page->changeButton()->accessibleName(), "Change shortcut");
    recordF6(
        *window, page->changeButton(), [page] { return page->recorder(); }, QStringLiteral("dictation"));
    expectNoFaults();
}

// AI & Language with no vocabulary and a DeepL key: Add, then typing, fills the new entry,
// and Tab walks it before DeepL's controls.
TEST_F(FocusAfterActionsWalkOnDesktopTest, ANewVocabularyEntryTakesTheKeyboardWhereItStands)
{
    keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::deepLAccount(), "0123-4567:fx");
    quillorna::SettingsView* view = nullptr;
    const auto window = openSettings(SettingsTab::aiLanguage, &view);
    auto* card = window->findChild<quillorna::VocabularyCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->addButton()->accessibleName(), "Add vocabulary entry");
    card->addButton()->setFocus(Qt::TabFocusReason);
    press(*window, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return card->rows().size() == 1; }));
    const quillorna::VocabularyRow* row = card->rows().constFirst();
    EXPECT_EQ(QApplication::focusWidget(), row->canonicalField()) << focusName().toStdString();
    QTest::keyClicks(QApplication::focusWidget(), "Quillorna");
    EXPECT_EQ(settings.glossary().value(0).canonical, "Quillorna");
    press(*window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row->aliasesField()) << focusName().toStdString();
    press(*window, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), row->deleteButton()) << focusName().toStdString();

    // Deleted by keyboard: the keyboard stays in the card, on Add once no entry is left.
    press(*window, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return card->rows().isEmpty(); }));
    EXPECT_EQ(QApplication::focusWidget(), card->addButton()) << focusName().toStdString();
    EXPECT_EQ(int(keys.items().size()), 1) << "the DeepL key stays";
}

// Connections: Remove and the editor's Save hide the button pressed; the keyboard stays in
// the row, so a second Space acts on the same service.
TEST_F(FocusAfterActionsWalkOnDesktopTest, AKeyRowKeepsTheKeyboardWhenItsButtonsChange)
{
    keys.plant(quillorna::apiKeys::appService(), quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    quillorna::SettingsView* view = nullptr;
    const auto window = openSettings(SettingsTab::connections, &view);
    quillorna::APIKeyRow* deepgram = nullptr;
    for (quillorna::APIKeyRow* row : window->findChildren<quillorna::APIKeyRow*>()) {
        if (row->removeButton()->accessibleName() == QStringLiteral("Remove Deepgram key")) {
            deepgram = row;
        }
    }
    ASSERT_NE(deepgram, nullptr);
    ASSERT_TRUE(waitFor([&] { return deepgram->removeButton()->isVisible(); }));
    deepgram->removeButton()->setFocus(Qt::TabFocusReason);
    press(*window, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return deepgram->addButton()->isVisible(); }));
    EXPECT_EQ(QApplication::focusWidget(), deepgram->addButton()) << focusName().toStdString();

    // Space again opens this row's editor; its Save hides Add.
    press(*window, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return deepgram->editor() != nullptr && deepgram->editor()->isVisible(); }));
    QPointer<quillorna::APIKeyEditorDialog> editor = deepgram->editor();
    ASSERT_TRUE(waitFor([&] { return editor->isActiveWindow(); }));
    QTest::keyClicks(editor->keyField(), "dg-new-key-0123");
    press(*editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return editor.isNull() || !editor->isVisible(); }));
    ASSERT_TRUE(waitFor([&] { return deepgram->testButton()->isVisible() && window->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), deepgram->testButton()) << focusName().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Profiles: Remove profile hands the keyboard to the list, where a second Space neither
// deletes another profile nor switches the page.
TEST_F(FocusAfterActionsWalkOnDesktopTest, RemovingAProfileLeavesTheKeyboardOnTheList)
{
    const QUuid work = addProfile(workChats());
    const qsizetype profiles = settings.profiles().size();
    quillorna::SettingsView* view = nullptr;
    const auto window = openSettings(SettingsTab::profiles, &view);
    auto* page = window->findChild<quillorna::ProfileSettingsView*>();
    ASSERT_NE(page, nullptr);
    page->model().select(work);
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->removeButton()->isEnabled());
    page->removeButton()->setFocus(Qt::TabFocusReason);
    press(*window, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return settings.profiles().size() == profiles - 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), page->list()) << focusName().toStdString();
    press(*window, Qt::Key_Space);
    QTest::qWait(50);
    EXPECT_EQ(settings.profiles().size(), profiles - 1);
    EXPECT_EQ(view->selectedTab(), SettingsTab::profiles);
}

// The setup's engine list is one Tab stop, on the chosen engine; the arrow keys choose.
TEST_F(FocusAfterActionsWalkOnDesktopTest, TheSetupsEngineListIsOneTabStopWithArrowsInside)
{
    const auto setup = openSetup();
    ASSERT_TRUE(testing_support::showSetupStep(*setup, Step::engine));
    auto* step = qobject_cast<quillorna::OnboardingStep1Engine*>(setup->stepView());
    ASSERT_NE(step, nullptr);
    const std::vector<quillorna::EngineOptionRow*>& rows = step->rows();
    quillorna::EngineOptionRow* chosen = rows.front();
    ASSERT_TRUE(chosen->isSelected());
    int stops = 0;
    for (quillorna::EngineOptionRow* row : rows) {
        stops += (row->focusPolicy() & Qt::TabFocus) != 0 ? 1 : 0;
    }
    EXPECT_EQ(stops, 1);

    chosen->setFocus(Qt::TabFocusReason);
    press(*setup, Qt::Key_Tab);
    EXPECT_EQ(qobject_cast<quillorna::EngineOptionRow*>(QApplication::focusWidget()), nullptr)
        << "Tab went on to " << focusName().toStdString();
    press(*setup, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), chosen) << focusName().toStdString();

    press(*setup, Qt::Key_Down);
    EXPECT_EQ(setup->viewModel().selectedEngine.value(), rows.at(1)->engine());
    ASSERT_TRUE(waitFor([&] { return rows.at(1)->isSelected(); }));
    EXPECT_EQ(QApplication::focusWidget(), rows.at(1)) << focusName().toStdString();
    press(*setup, Qt::Key_Up);
    EXPECT_EQ(setup->viewModel().selectedEngine.value(), chosen->engine());
    press(*setup, Qt::Key_Up);
    EXPECT_EQ(setup->viewModel().selectedEngine.value(), chosen->engine()) << "the first row stays chosen";
}

// Every picker of every tab and of the profile editor has its caption as its label; the
// Test of the connection names the service it connects to.
TEST_F(FocusAfterActionsWalkOnDesktopTest, EveryPickerSaysWhatItIsForAndTestNamesItsService)
{
    quillorna::Profile work = workChats();
    work.aiPostProcessing = true;
    const QUuid id = addProfile(work);
    quillorna::SettingsView* view = nullptr;
    const auto window = openSettings(SettingsTab::dictation, &view);
    for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
        view->selectTab(tab);
        ASSERT_TRUE(testing_support::pagesBuilt(*window));
        if (auto* profiles = window->findChild<quillorna::ProfileSettingsView*>()) {
            profiles->model().select(id);
            QTest::qWait(100);
        }
        note(testing_support::tabPlace(tab), pickersNamedByTheirValue(*window));
        if (tab == SettingsTab::aiLanguage) {
            QStringList tests;
            for (QPushButton* button : window->findChildren<QPushButton*>()) {
                if (button->text() == QStringLiteral("Test")
                    || button->accessibleName().startsWith("Test connection")) {
                    tests << button->accessibleName();
                }
            }
            EXPECT_TRUE(tests.contains(QStringLiteral("Test connection to OpenAI"))) << tests.join(u'|').toStdString();
        }
    }
    expectNoFaults();
}

// The tray menu's status line, which the arrow keys pass over, reaches a screen reader as the
// menu's description.
TEST_F(FocusAfterActionsWalkOnDesktopTest, TheTrayMenuCarriesItsStatusLineForAScreenReader)
{
    quillorna::StatusMenu menu;
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&menu);
    EXPECT_EQ(reader->text(QAccessible::Description), "Ready");
    quillorna::StatusMenuState state;
    state.statusLine = QStringLiteral("Ready | Default (EN)");
    state.toggleTitle = QStringLiteral("Start Dictation");
    menu.apply(state);
    EXPECT_EQ(reader->text(QAccessible::Description), "Ready | Default (EN)");
}

}  // namespace
