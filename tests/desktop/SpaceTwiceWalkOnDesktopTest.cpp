// Space pressed twice on a button that runs something, as a keyboard user presses it to run
// it again: the button is disabled while its work runs, and the second Space must find it
// there, not the control after it (Remove, "Skip", a slider), whatever it touches.

#include "DesktopFixture.h"
#include "PagesBuilt.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingStep2Key.h"
#include "app/OnboardingStep3Shortcut.h"
#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "pipeline/ApiKeyAccounts.h"
#include "platform/Clock.h"
#include "platform/KeyboardCapture.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/CheckForUpdatesViewModel.h"
#include "ui/settings/ConnectionsSettingsView.h"
#include "ui/settings/KeyEntryWidget.h"
#include "ui/settings/ModelDownloadRow.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/StatusBadge.h"
#include "ui/settings/UpdatesView.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using quillorna::SettingsTab;
using Step = quillorna::OnboardingViewModel::Step;

class SpaceTwiceWalkOnDesktopTest : public testing_support::DesktopTest,
                                    protected testing_support::WindowServices,
                                    protected testing_support::WalkNotes
{
protected:
    // A key as the user presses it: into the window, where Qt hands it to the focused control.
    static void press(QWidget& window, Qt::Key key)
    {
        QTest::keyClick(window.windowHandle(), key);
        QCoreApplication::processEvents();
    }

    static bool activate(QWidget& window)
    {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // The buttons of `page` that start work of their own: a key's test, a check for updates.
    static QList<QPushButton*> runButtons(QWidget* page)
    {
        QList<QPushButton*> found;
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            const bool runs = button->accessibleName().startsWith(QStringLiteral("Test"))
                || button->text().startsWith(QStringLiteral("Test"))
                || button->text() == QStringLiteral("Check for Updates");
            if (runs && button->isVisible() && button->isEnabled()) {
                found.append(button);
            }
        }
        return found;
    }

    // Space on `button`, the outcome awaited, Space again and the outcome awaited: notes
    // where the focus went and what changed in the keyring.
    void spaceTwice(QWidget& window, QPushButton* button, const QString& place)
    {
        const QString name = place + QStringLiteral(" \"") + button->accessibleName() + QStringLiteral("\"");
        button->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const auto before = keys.items();
        for (int round = 0; round < 2; ++round) {
            press(window, Qt::Key_Space);
            if (QApplication::focusWidget() != button) {
                note(name,
                    {QStringLiteral("the focus left the button while its work ran (now on %1)")
                            .arg(QApplication::focusWidget() ? QApplication::focusWidget()->accessibleName()
                                                             : QStringLiteral("nothing"))});
            }
            if (!waitFor([&] { return button->isEnabled(); })) {
                note(name, {QStringLiteral("its work did not end")});
            }
        }
        QPointer<QWidget> focus = QApplication::focusWidget();
        if (focus != button) {
            note(name, {QStringLiteral("the second Space did not find the button focused")});
        }
        if (keys.items() != before) {
            note(name, {QStringLiteral("the keyring changed")});
        }
        if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) {
            note(name, {QStringLiteral("a dialog or popup opened")});
            if (QApplication::activeModalWidget() != nullptr) {
                QApplication::activeModalWidget()->close();
            }
        }
    }
};

// The Connections and AI & Language tabs with a key for each provider: every Test button,
// pressed twice, keeps the focus and removes no key.
TEST_F(SpaceTwiceWalkOnDesktopTest, EveryTestButtonOfTheSettingsKeepsTheFocusAndTouchesNothingElse)
{
    const QString app = quillorna::apiKeys::appService();
    keys.plant(app, quillorna::apiKeys::languageModelAccount("openai"), "sk-proj-0123456789abcdef");
    keys.plant(app, quillorna::apiKeys::deepgramAccount(), "dg-0123456789");
    keys.plant(app, quillorna::apiKeys::elevenLabsAccount(), "el-0123456789");
    keys.plant(app, quillorna::apiKeys::deepLAccount(), "0123-4567:fx");
    quillorna::SettingsPages pages = quillorna::allSettingsPages();
    pages.setFactory(SettingsTab::connections,
        [&](quillorna::AppSettings&) { return new quillorna::ConnectionsSettingsView(services); });
    pages.setFactory(
        SettingsTab::aiLanguage, [&](quillorna::AppSettings& s) { return new quillorna::AISettingsView(services, s); });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new quillorna::SettingsView(settings, SettingsTab::connections, pages, &window);
    layout->addWidget(view);
    window.resize(750, 520);
    window.show();
    ASSERT_TRUE(activate(window));
    int pressed = 0;
    for (const SettingsTab tab : {SettingsTab::connections, SettingsTab::aiLanguage}) {
        view->selectTab(tab);
        ASSERT_TRUE(testing_support::pagesBuilt(window));
        const QList<QPushButton*> buttons = runButtons(view->currentPage());
        for (QPushButton* button : buttons) {
            spaceTwice(window, button, testing_support::tabPlace(tab));
            ++pressed;
        }
    }
    // Four rows on Connections, the model's and DeepL's on AI & Language.
    EXPECT_GE(pressed, 5);
    expectNoFaults();
}

// "Check for Updates" is disabled while a check runs; the check box after it stays as it was.
TEST_F(SpaceTwiceWalkOnDesktopTest, CheckForUpdatesKeepsTheFocusWhileACheckRuns)
{
    auto model = std::make_unique<quillorna::CheckForUpdatesViewModel>(updater, application);
    quillorna::CheckForUpdatesViewModel& checks = *model;
    quillorna::AboutPanels panels;
    panels.updates = [&](quillorna::CheckForUpdatesViewModel& shown) -> QWidget* {
        return new quillorna::UpdatesView(shown, settings, updater, [] { return platform::Clock::system().now(); });
    };
    quillorna::AboutSettingsView page(std::move(model), std::move(panels));
    page.resize(750, 520);
    page.show();
    ASSERT_TRUE(activate(page));
    auto* updates = page.findChild<quillorna::UpdatesView*>();
    ASSERT_NE(updates, nullptr);
    QPushButton* check = updates->checkButton();
    const bool beta = updates->betaSwitch()->isChecked();
    check->setFocus(Qt::TabFocusReason);
    press(page, Qt::Key_Space);
    EXPECT_EQ(updater.userCheckCount, 1);
    // The check runs: the button waits.
    updater.setCanCheckForUpdates(false);
    ASSERT_TRUE(waitFor([&] { return !check->isEnabled(); }));
    EXPECT_EQ(QApplication::focusWidget(), check);
    press(page, Qt::Key_Space);
    updater.setCanCheckForUpdates(true);
    ASSERT_TRUE(waitFor([&] { return check->isEnabled(); }));
    EXPECT_EQ(QApplication::focusWidget(), check);
    press(page, Qt::Key_Space);
    EXPECT_EQ(updater.userCheckCount, 2);
    EXPECT_EQ(updates->betaSwitch()->isChecked(), beta);
    EXPECT_EQ(checks.canCheckForUpdates.value(), true);
}

// The setup's key step: Space on "Test key", the outcome, Space again; the key is still
// typed and the step still shown. Skipped and come back to, it shows the key with its outcome.
TEST_F(SpaceTwiceWalkOnDesktopTest, TheSetupKeyStepKeepsTheKeyThroughASecondSpaceAndASkip)
{
    quillorna::OnboardingWindow setup({settings, services, notifications, platform::KeyboardCapture::shared()}, [] {});
    setup.show();
    ASSERT_TRUE(activate(setup));
    quillorna::OnboardingViewModel& vm = setup.viewModel();
    vm.selectedEngine.assign(quillorna::STTEngineType::deepgram);
    vm.next();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep2Key*>(setup.stepView()); }));
    auto* step = qobject_cast<quillorna::OnboardingStep2Key*>(setup.stepView());
    QTest::keyClicks(step->keyField(), "dg-typed-key");
    QPushButton* test = step->testButton();
    ASSERT_TRUE(waitFor([&] { return test->isEnabled(); }));
    test->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), test);
    for (int round = 0; round < 2; ++round) {
        press(setup, Qt::Key_Space);
        EXPECT_EQ(QApplication::focusWidget(), test) << "round " << round;
        ASSERT_TRUE(waitFor([&] { return !step->isTesting(); }));
        ASSERT_TRUE(waitFor([&] { return step->badge()->isVisible(); }));
    }
    EXPECT_EQ(vm.currentStep.value(), Step::key);
    EXPECT_EQ(setup.stepView(), step);
    EXPECT_EQ(step->keyField()->text(), QStringLiteral("dg-typed-key"));
    EXPECT_EQ(QApplication::focusWidget(), test);
    const QString outcome = step->badge()->label();

    // Skipped, then Back: the key and the outcome of its test, together.
    step->skipButton()->click();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep3Shortcut*>(setup.stepView()); }));
    EXPECT_TRUE(vm.enteredKey.value().isEmpty()) << "a skipped key would be stored at the finish";
    setup.backButton()->click();
    ASSERT_TRUE(waitFor([&] { return qobject_cast<quillorna::OnboardingStep2Key*>(setup.stepView()); }));
    step = qobject_cast<quillorna::OnboardingStep2Key*>(setup.stepView());
    QTest::qWait(50);
    ASSERT_EQ(setup.stepView(), step);
    EXPECT_EQ(step->keyField()->text(), QStringLiteral("dg-typed-key"));
    EXPECT_TRUE(step->badge()->isVisible());
    EXPECT_EQ(step->badge()->label(), outcome);
}

// A key entry's Save, disabled once the key is stored, keeps the focus: Remove stands after
// it while there is no key to test.
TEST_F(SpaceTwiceWalkOnDesktopTest, SaveKeepsTheFocusOnceTheKeyIsStored)
{
    quillorna::KeyEntryWidget entry({.remove = true});
    entry.setState({.text = QStringLiteral("sk-typed"), .canSave = true});
    entry.show();
    ASSERT_TRUE(activate(entry));
    entry.saveButton()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), entry.saveButton());
    entry.setState({.text = QStringLiteral("sk-typed"), .stored = true, .removable = true});
    EXPECT_EQ(QApplication::focusWidget(), entry.saveButton());
    int removed = 0;
    QObject::connect(&entry, &quillorna::KeyEntryWidget::removeClicked, [&] { ++removed; });
    press(entry, Qt::Key_Space);
    EXPECT_EQ(removed, 0);
}

// A model's Download goes while its download runs: the keyboard stays in its row, on Cancel,
// and comes back to Download when it ends; a Download disabled by another download keeps it.
TEST_F(SpaceTwiceWalkOnDesktopTest, ADownloadKeepsTheFocusInItsRow)
{
    using quillorna::DownloadRowState;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* row = new quillorna::ModelDownloadRow(QStringLiteral("Tiny"), QStringLiteral("75 MB"), &window);
    auto* after = new QPushButton(QStringLiteral("Next model's Download"), &window);
    column->addWidget(row);
    column->addWidget(after);
    window.show();
    ASSERT_TRUE(activate(window));
    const quillorna::ModelDownloadRow::Parts& parts = row->parts();
    parts.download->setFocus(Qt::TabFocusReason);

    row->setLook({.state = DownloadRowState::downloading, .elapsedText = QStringLiteral("0:01"), .canDownload = false});
    EXPECT_EQ(QApplication::focusWidget(), parts.cancel);
    row->setLook({.state = DownloadRowState::notDownloaded});
    EXPECT_EQ(QApplication::focusWidget(), parts.download);
    row->setLook({.state = DownloadRowState::notDownloaded, .canDownload = false});
    EXPECT_EQ(QApplication::focusWidget(), parts.download);
    row->setLook({.state = DownloadRowState::notDownloaded});
    EXPECT_EQ(QApplication::focusWidget(), parts.download);
}

}  // namespace
