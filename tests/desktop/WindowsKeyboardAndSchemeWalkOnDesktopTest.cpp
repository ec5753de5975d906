// The walking check's second half: every settings tab and setup step walked with Tab as a
// keyboard user does, and every settings tab looked at right after the colour scheme
// switched in the open window. A Tab stop that shows no focus, has no name or runs against
// the reading order is a fault; so is a grey text or symbol that is hard to read on what is
// behind it (a colour left from the other scheme), and a picker or field too narrow for its
// text.

#include "ColourFaults.h"
#include "DesktopFixture.h"
#include "KeyboardWalk.h"
#include "LayoutFaults.h"
#include "PagesBuilt.h"
#include "SetupStepWalk.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "engines/ModelManager.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyboardCapture.h"
#include "platform/WhisperRuntime.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SidebarButton.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>

namespace {

using quillorna::SettingsTab;
using Step = quillorna::OnboardingViewModel::Step;

class WindowsKeyboardAndSchemeWalkOnDesktopTest : public testing_support::DesktopTest,
                                                  protected testing_support::WindowServices,
                                                  protected testing_support::WalkNotes
{
protected:
    void TearDown() override { platform::DesktopApplication::shared().setAppearance(std::nullopt); }

    static void switchScheme(platform::ColorScheme scheme)
    {
        platform::DesktopApplication::shared().setAppearance(scheme);
        // The windows hear of it on the next turns, and the widgets that follow it after them.
        QTest::qWait(200);
    }

    // The profile with rules and a contact, chosen on the Profiles tab so its editor shows.
    QUuid plantProfile()
    {
        const QUuid work = addProfile(workChats());
        // A vocabulary entry just added, its fields still showing their hints.
        settings.setGlossary({quillorna::GlossaryEntry {QUuid::createUuid(), QString(), {}}});
        return work;
    }

    // The settings window in the light scheme, at `size` or else its smallest.
    std::unique_ptr<QWidget> openSettingsWindow(QSize size)
    {
        platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Light);
        std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
        window->show();
        window->resize(size.isValid() ? size : window->minimumSize());
        return window;
    }

    // A Whisper model on disk, so that its row offers Delete, for as long as it lives.
    struct DownloadedModel {
        DownloadedModel()
        {
            QDir().mkpath(folder + QLatin1Char('/') + platform::WhisperRuntime::presenceComponent());
            QFile weights(folder + QStringLiteral("/weights.bin"));
            EXPECT_TRUE(weights.open(QIODevice::WriteOnly) && weights.resize(75'000'000));
            quillorna::ModelManager::shared().refreshDownloadedModels();
        }
        ~DownloadedModel()
        {
            QDir(folder).removeRecursively();
            quillorna::ModelManager::shared().refreshDownloadedModels();
        }
        const QString folder = quillorna::ModelManager::shared().modelFolder(quillorna::WhisperModelSize::tiny);
    };
};

// The checks themselves find what they are for, and nothing in a window without it.
TEST_F(WindowsKeyboardAndSchemeWalkOnDesktopTest, TheChecksFindWhatAKeyboardUserAndAReaderWouldFindWrong)
{
    platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Light);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* named = new QPushButton(QStringLiteral("First"), &window);
    auto* field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Name"));
    field->setPlaceholderText(QStringLiteral("A placeholder far longer than the field it is in"));
    auto* picker = new QComboBox(&window);
    picker->addItem(QStringLiteral("A choice with a long text"));
    picker->setAccessibleName(QStringLiteral("Choice"));
    auto* grey = new QLabel(QStringLiteral("Grey on grey"), &window);
    auto* area = new QScrollArea(&window);
    area->setWidget(new QLabel(QStringLiteral("Inside")));
    for (QWidget* widget : {static_cast<QWidget*>(named), static_cast<QWidget*>(field), static_cast<QWidget*>(picker),
             static_cast<QWidget*>(grey), static_cast<QWidget*>(area)}) {
        column->addWidget(widget);
    }
    window.resize(500, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(testing_support::colourFaults(window).isEmpty())
        << testing_support::colourFaults(window).join('\n').toStdString();
    EXPECT_TRUE(testing_support::fieldFitFaults(window).isEmpty())
        << testing_support::fieldFitFaults(window).join('\n').toStdString();

    grey->setStyleSheet(QStringLiteral("QLabel { color: #d8d8da; }"));
    // The same grey for a symbol beside a text and for one on a button.
    QPixmap faint(16, 16);
    faint.fill(QColor(0xd8, 0xd8, 0xda));
    auto* symbol = new QLabel(&window);
    symbol->setPixmap(faint);
    column->addWidget(symbol);
    auto* withSymbol = new QPushButton(QIcon(faint), QStringLiteral("Faint"), &window);
    column->addWidget(withSymbol);
    // The same grey on a control that cannot be used now is no fault.
    auto* inactive = new QLabel(QStringLiteral("Not now"), &window);
    inactive->setStyleSheet(QStringLiteral("QLabel { color: #d8d8da; }"));
    inactive->setEnabled(false);
    column->addWidget(inactive);
    field->setFixedWidth(120);
    picker->setFixedWidth(90);
    area->setFocusPolicy(Qt::StrongFocus);
    auto* unnamed = new QPushButton(&window);
    column->insertWidget(0, unnamed);
    // A list that does not follow the focus, its last button showing only its top edge.
    auto* list = new QAbstractScrollArea(&window);
    list->setFixedHeight(60);
    column->addWidget(list);
    auto* halfHidden = new QPushButton(QStringLiteral("Half hidden"), list->viewport());
    halfHidden->setGeometry(0, 52, 120, 30);
    QTest::qWait(50);
    const QString colours = testing_support::colourFaults(window).join('\n');
    EXPECT_TRUE(colours.contains(QStringLiteral("text \"Grey on grey\" in #d8d8da"))) << colours.toStdString();
    EXPECT_FALSE(colours.contains(QStringLiteral("Not now"))) << colours.toStdString();
    EXPECT_TRUE(colours.contains(QStringLiteral("symbol in #d8d8da"))) << colours.toStdString();
    EXPECT_TRUE(colours.contains(QStringLiteral("symbol of \"Faint\" in #d8d8da"))) << colours.toStdString();
    const QString fits = testing_support::fieldFitFaults(window).join('\n');
    EXPECT_TRUE(fits.contains(QStringLiteral("picker \"A choice"))) << fits.toStdString();
    EXPECT_TRUE(fits.contains(QStringLiteral("placeholder \"A placeholder"))) << fits.toStdString();

    // Tab from the field goes up to the unnamed button at the top (the order of the layout
    // is not the order of creation), then reaches the scroll area, which shows nothing.
    QWidget::setTabOrder(field, unnamed);
    QStringList walked;
    const QString keyboard = testing_support::keyboardWalkFaults(window, *named, &walked).join('\n');
    EXPECT_TRUE(keyboard.contains(QStringLiteral("a QPushButton without an accessible name")))
        << keyboard.toStdString();
    EXPECT_TRUE(keyboard.contains(QStringLiteral("QScrollArea \"\" shows no sign of the focus")))
        << keyboard.toStdString();
    EXPECT_TRUE(keyboard.contains(QStringLiteral("comes after QLineEdit \"Name\" but stands above it")))
        << keyboard.toStdString();
    EXPECT_TRUE(keyboard.contains(QStringLiteral("QPushButton \"Half hidden\" has the focus out of sight")))
        << keyboard.toStdString();
    EXPECT_FALSE(keyboard.contains(QStringLiteral("\"First\" shows no sign"))) << keyboard.toStdString();
}

// Each tab at the smallest size, with the scheme switched while the window is open: in dark
// after light, and in light again after dark; each page read down to its end.
TEST_F(WindowsKeyboardAndSchemeWalkOnDesktopTest, EverySettingsTabReadsWellRightAfterASchemeSwitch)
{
    const QUuid profile = plantProfile();
    const std::unique_ptr<QWidget> window = openSettingsWindow(QSize());
    auto* view = window->findChild<quillorna::SettingsView*>();
    ASSERT_NE(view, nullptr);
    for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
        view->selectTab(tab);
        ASSERT_TRUE(testing_support::pagesBuilt(*window));
        // The planted profile chosen by keyboard, its row highlighted as the arrows leave it.
        if (auto* profiles = qobject_cast<quillorna::ProfileSettingsView*>(view->currentPage())) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
            profiles->list()->setFocus();
            QTest::keyClick(profiles->list(), Qt::Key_End);
            ASSERT_TRUE(profiles->model().selectedProfileID() == profile);
        }
        for (const auto& [scheme, name] :
            {std::pair {platform::ColorScheme::Dark, "dark"}, std::pair {platform::ColorScheme::Light, "light"}}) {
            switchScheme(scheme);
            const QString place
                = QStringLiteral("switched-%1-%2").arg(testing_support::tabPlace(tab), QString::fromLatin1(name));
            shoot(*window).save(screenshotPath(QStringLiteral("walk-%1.png").arg(place)));
            // Read down to the page's end, one screen at a time.
            testing_support::forEachScreenOf(
                view->currentPage(), [&] { note(place, testing_support::colourFaults(*window)); });
            note(place, testing_support::fieldFitFaults(*window));
            note(place, testing_support::layoutFaults(*window));
        }
    }
    expectNoFaults();
}

// Tab through every settings tab (the sidebar included) and every setup step: each stop
// shows the focus, has a name, follows the reading order and is scrolled into view.
TEST_F(WindowsKeyboardAndSchemeWalkOnDesktopTest, EveryTabStopIsVisibleNamedAndInReadingOrder)
{
    const QUuid profile = plantProfile();
    const DownloadedModel downloaded;
    const std::unique_ptr<QWidget> window = openSettingsWindow(QSize(750, 520));
    auto* view = window->findChild<quillorna::SettingsView*>();
    ASSERT_NE(view, nullptr);
    for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
        view->selectTab(tab);
        ASSERT_TRUE(testing_support::pagesBuilt(*window));
        if (auto* profiles = qobject_cast<quillorna::ProfileSettingsView*>(view->currentPage())) {
            profiles->model().select(profile);
            QTest::qWait(50);
        }
        QStringList walked;
        note(QStringLiteral("settings-") + testing_support::tabPlace(tab),
            testing_support::keyboardWalkFaults(*window, *view->sidebarButton(tab), &walked));
        EXPECT_GT(walked.size(), quillorna::allCases<SettingsTab>().size())
            << testing_support::tabPlace(tab).toStdString();
    }

    // Whether another program holds the shortcut the setup chose.
    bool held = false;
    quillorna::OnboardingWindow setup(
        {settings, services, notifications, platform::KeyboardCapture::shared(),
            {[&held] {
                 return held ? std::optional(QStringLiteral("Another program already uses this key combination."))
                             : std::nullopt;
             },
                {}}},
        [] {});
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    quillorna::OnboardingViewModel& vm = setup.viewModel();
    // The key step with a key typed, so that its test can be pressed.
    vm.selectedEngine.assign(quillorna::STTEngineType::deepgram);
    vm.enteredKey.assign(QStringLiteral("dg-typed-key"));
    struct SetupStep {
        QString place;
        Step step;
        bool held;
    };
    const SetupStep steps[] = {
        {QStringLiteral("setup-1-engine"), Step::engine, false},
        {QStringLiteral("setup-2-key"), Step::key, false},
        {QStringLiteral("setup-3-shortcut"), Step::shortcut, false},
        // Continue waits, and the step says what to do instead.
        {QStringLiteral("setup-3-shortcut-held"), Step::shortcut, true},
        {QStringLiteral("setup-4-done"), Step::done, false},
    };
    for (const SetupStep& step : steps) {
        held = step.held;
        // Each step built afresh, as when the user comes to it.
        ASSERT_TRUE(testing_support::showSetupStep(setup, step.step)) << step.place.toStdString();
        QWidget* firstStop = testing_support::firstTabStop(*setup.stepView());
        ASSERT_NE(firstStop, nullptr) << step.place.toStdString();
        QStringList walked;
        note(step.place, testing_support::keyboardWalkFaults(setup, *firstStop, &walked));
        // A control of the step and at least one of the window's own buttons.
        EXPECT_GE(walked.size(), 2) << step.place.toStdString();
        shoot(setup).save(screenshotPath(QStringLiteral("walk-keyboard-%1.png").arg(step.place)));
        note(step.place, testing_support::layoutFaults(setup));
    }
    expectNoFaults();
}

}  // namespace
