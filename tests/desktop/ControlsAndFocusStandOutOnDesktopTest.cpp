// Controls and the keyboard's place as a user with low vision meets them: the edge of every
// check box, radio button and slider, and every focus indicator, stands out 3:1 from the colour
// it is actually drawn on, in Light, Dark and System (the desktop's own palette), measured in
// the pixels the windows draw.

#include "ControlBoundaries.h"
#include "DesktopFixture.h"
#include "FaultText.h"
#include "FocusVisibility.h"
#include "KeyboardWalk.h"
#include "PagesBuilt.h"
#include "SettingsTabWalk.h"
#include "SetupStepWalk.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingStep1Engine.h"
#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "app/WhatsNewSheet.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyboardCapture.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SidebarButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace {

using quillorna::SettingsTab;
using Step = quillorna::OnboardingViewModel::Step;

struct Scheme {
    const char* name;
    // None: System, the palette the desktop gives.
    std::optional<platform::ColorScheme> scheme;
};

class ControlsAndFocusStandOutOnDesktopTest : public testing_support::DesktopTest,
                                              public ::testing::WithParamInterface<Scheme>,
                                              protected testing_support::WindowServices,
                                              protected testing_support::WalkNotes
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        platform::DesktopApplication::shared().setAppearance(GetParam().scheme);
        QTest::qWait(100);
    }

    void TearDown() override { platform::DesktopApplication::shared().setAppearance(std::nullopt); }

    QString place(const QString& where) const { return QString::fromLatin1(GetParam().name) + u'-' + where; }
};

// The settings window at its usual size, each tab read to its end and walked with Tab; the
// Profiles tab with a profile chosen, so that its editor's check boxes show.
TEST_P(ControlsAndFocusStandOutOnDesktopTest, EverySettingsTab)
{
    const QUuid profile = addProfile(workChats());
    const testing_support::SettingsTabWalk walk(settings);
    QWidget* const window = &walk.window();
    quillorna::SettingsView* const view = walk.view();
    ASSERT_NE(view, nullptr);
    for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
        ASSERT_TRUE(walk.show(tab, profile));
        const QString where = place(testing_support::tabPlace(tab));
        shoot(*window).save(screenshotPath(QStringLiteral("controls-%1.png").arg(where)));
        testing_support::forEachScreenOf(
            view->currentPage(), [&] { note(where, testing_support::controlBoundaryFaults(*window)); });
        note(where, testing_support::keyboardWalkFaults(*window, *view->sidebarButton(tab)));
    }
    expectNoFaults();
}

// Each setup step, its controls and its window's buttons.
TEST_P(ControlsAndFocusStandOutOnDesktopTest, EverySetupStep)
{
    quillorna::OnboardingWindow setup(
        {settings, services, notifications, platform::KeyboardCapture::shared(), {[] { return std::nullopt; }, {}}},
        [] {});
    setup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
    quillorna::OnboardingViewModel& vm = setup.viewModel();
    vm.selectedEngine.assign(quillorna::STTEngineType::deepgram);
    vm.enteredKey.assign(QStringLiteral("dg-typed-key"));
    for (const Step step : quillorna::OnboardingViewModel::allSteps) {
        ASSERT_TRUE(testing_support::showSetupStep(setup, step));
        const QString where = place(QStringLiteral("setup-%1").arg(int(step)));
        shoot(setup).save(screenshotPath(QStringLiteral("controls-%1.png").arg(where)));
        note(where, testing_support::controlBoundaryFaults(setup));
        QWidget* firstStop = testing_support::firstTabStop(*setup.stepView());
        ASSERT_NE(firstStop, nullptr) << where.toStdString();
        note(where, testing_support::keyboardWalkFaults(setup, *firstStop));
        // The engines are one Tab stop; the arrows bring the ring to an engine not chosen.
        if (auto* engines = qobject_cast<quillorna::OnboardingStep1Engine*>(setup.stepView())) {
            for (quillorna::EngineOptionRow* row : engines->rows()) {
                if (row->engine() != vm.selectedEngine.value()) {
                    row->setFocus(Qt::TabFocusReason);
                    QCoreApplication::processEvents();
                    const QRect area(row->mapTo(&setup, QPoint(0, 0)), row->size());
                    const QImage withFocus = setup.grab(area).toImage();
                    row->clearFocus();
                    const QImage withoutFocus = setup.grab(area).toImage();
                    if (const QString fault = testing_support::focusVisibilityFault(*row, withFocus, withoutFocus);
                        !fault.isEmpty()) {
                        note(where, {testing_support::describe(row, row->accessibleName()) + fault});
                    }
                    break;
                }
            }
        }
    }
    expectNoFaults();
}

// "Got it" pressed from the keyboard hands the keyboard back to the settings window, where the
// control that has the focus shows it at once, without a press of Tab first.
TEST_P(ControlsAndFocusStandOutOnDesktopTest, AfterGotItTheFocusedControlShowsItsRing)
{
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* view = window->findChild<quillorna::SettingsView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testing_support::pagesBuilt(*window));
    view->sidebarButton(SettingsTab::dictation)->setFocus(Qt::OtherFocusReason);

    QPointer<quillorna::WhatsNewSheet> sheet = new quillorna::WhatsNewSheet(window.get());
    sheet->onDismiss = [&sheet] { sheet->end(); };
    sheet->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.data()));
    QTest::keyClick(sheet->gotItButton(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return sheet.isNull() && QApplication::activeWindow() == window.get(); }));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::qWait(50);
    const QString fault = testing_support::focusFault(focused);
    EXPECT_TRUE(fault.isEmpty()) << place(QStringLiteral("after-got-it")).toStdString() << ": "
                                 << testing_support::describe(focused, focused->accessibleName()).toStdString()
                                 << fault.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Schemes, ControlsAndFocusStandOutOnDesktopTest,
    ::testing::Values(Scheme {"light", platform::ColorScheme::Light}, Scheme {"dark", platform::ColorScheme::Dark},
        Scheme {"system", std::nullopt}),
    [](const ::testing::TestParamInfo<Scheme>& info) { return std::string(info.param.name); });

// The checks find what they are for: a desktop style's faint check box, radio button and
// slider on the dark scheme, and a tool button whose focus is a faint frame, while the same
// controls drawn by the program's style pass.
class ControlChecksOnDesktopTest : public testing_support::DesktopTest
{
protected:
    void TearDown() override { platform::DesktopApplication::shared().setAppearance(std::nullopt); }
};

TEST_F(ControlChecksOnDesktopTest, TheChecksFindFaintEdgesAndFaintFocus)
{
    platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Dark);
    const std::unique_ptr<QStyle> desktopStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_NE(desktopStyle, nullptr);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    const auto add = [&](QWidget* widget, const QString& name, bool faint) {
        widget->setAccessibleName(name);
        if (faint) {
            widget->setStyle(desktopStyle.get());
        }
        column->addWidget(widget);
        return widget;
    };
    add(new QCheckBox(QStringLiteral("Faint box")), QStringLiteral("Faint box"), true);
    add(new QCheckBox(QStringLiteral("Clear box")), QStringLiteral("Clear box"), false);
    add(new QRadioButton(QStringLiteral("Faint circle")), QStringLiteral("Faint circle"), true);
    add(new QRadioButton(QStringLiteral("Clear circle")), QStringLiteral("Clear circle"), false);
    add(new QSlider(Qt::Horizontal), QStringLiteral("Faint slider"), true);
    add(new QSlider(Qt::Horizontal), QStringLiteral("Clear slider"), false);
    auto* faintTool = qobject_cast<QToolButton*>(add(new QToolButton, QStringLiteral("Faint plus"), true));
    auto* clearTool = qobject_cast<QToolButton*>(add(new QToolButton, QStringLiteral("Clear plus"), false));
    for (QToolButton* tool : {faintTool, clearTool}) {
        tool->setText(QStringLiteral("+"));
        tool->setAutoRaise(true);
        tool->setFocusPolicy(Qt::StrongFocus);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    const QString edges = testing_support::controlBoundaryFaults(window).join('\n');
    for (const char* faint : {"QCheckBox \"Faint box\": the edge of its box", "QRadioButton \"Faint circle\": the edge",
             "QSlider \"Faint slider\": its groove", "QSlider \"Faint slider\": its handle"}) {
        EXPECT_TRUE(edges.contains(QString::fromUtf8(faint))) << faint << "\n" << edges.toStdString();
    }
    EXPECT_FALSE(edges.contains(QStringLiteral("Clear"))) << edges.toStdString();

    const QString keyboard = testing_support::keyboardWalkFaults(window, *window.findChild<QCheckBox*>()).join('\n');
    for (const char* faint :
        {"QCheckBox \"Faint box\" shows the focus by", "QToolButton \"Faint plus\" shows the focus by"}) {
        EXPECT_TRUE(keyboard.contains(QString::fromUtf8(faint))) << faint << "\n" << keyboard.toStdString();
    }
    EXPECT_FALSE(keyboard.contains(QStringLiteral("\"Clear"))) << keyboard.toStdString();
}

}  // namespace
