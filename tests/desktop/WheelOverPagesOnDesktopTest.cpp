// The mouse wheel over the pickers and sliders of every scrolling page, turned on the test
// desktop with xdotool as a user turns it: unfocused, a control keeps its value and the page
// scrolls; once the control has the focus, the wheel changes it.

#include "DesktopFixture.h"
#include "PagesBuilt.h"

#include "app/SettingsWindow.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

namespace {

using quillorna::AppSettings;
using quillorna::SettingsTab;
using quillorna::STTEngineType;

struct WheelCase {
    const char* name;
    SettingsTab tab;
    // Settings planted before the window opens.
    std::function<void(AppSettings&)> prepare;
    // The pickers and sliders the page shows in this case, at the least.
    int controls;
};

void PrintTo(const WheelCase& wheelCase, std::ostream* out)
{
    *out << wheelCase.name;
}

void selectEngine(AppSettings& settings, STTEngineType engine)
{
    settings.setSelectedEngine(engine);
}

const QUuid profileID = QUuid::createUuid();

void plantProfileWithRule(AppSettings& settings)
{
    quillorna::Profile work;
    work.id = profileID;
    work.name = QStringLiteral("Work chats");
    work.detectionRules = {{QUuid::createUuid(), QStringLiteral("org.example.chat"), QString()}};
    work.inputLanguageCode = QStringLiteral("de");
    work.aiPostProcessing = true;
    QList<quillorna::Profile> profiles = settings.profiles();
    profiles.append(work);
    settings.setProfiles(profiles);
}

const WheelCase wheelCases[] = {
    {"DictationWithWhisper", SettingsTab::dictation, [](AppSettings& s) { selectEngine(s, STTEngineType::whisper); },
        4},
    {"DictationWithParakeet", SettingsTab::dictation, [](AppSettings& s) { selectEngine(s, STTEngineType::parakeet); },
        4},
    {"DictationWithLiveParakeet", SettingsTab::dictation,
        [](AppSettings& s) { selectEngine(s, STTEngineType::parakeetRealtime); }, 4},
    {"DictationWithOpenAI", SettingsTab::dictation,
        [](AppSettings& s) { selectEngine(s, STTEngineType::openAIRealtime); }, 4},
    {"DictationWithDeepgram", SettingsTab::dictation, [](AppSettings& s) { selectEngine(s, STTEngineType::deepgram); },
        4},
    {"ProfileWithARule", SettingsTab::profiles, plantProfileWithRule, 4},
    {"AILanguage", SettingsTab::aiLanguage, [](AppSettings&) {}, 2},
};

bool isValueControl(const QWidget* widget)
{
    return !qobject_cast<const QScrollBar*>(widget)
        && (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
            || qobject_cast<const QAbstractSpinBox*>(widget));
}

// What the control shows: its row or its value.
int valueOf(const QWidget* control)
{
    if (const auto* box = qobject_cast<const QComboBox*>(control)) {
        return box->currentIndex();
    }
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(control)) {
        return slider->value();
    }
    return qobject_cast<const QAbstractSpinBox*>(control)->text().toInt();
}

// Scrolls every page around the control (the innermost first) until it is in view.
void bringIntoView(QWidget* control)
{
    for (QWidget* ancestor = control->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            area->ensureWidgetVisible(control, 0, 20);
        }
    }
}

class WheelOverPagesOnDesktopTest : public testing_support::DesktopTest, public ::testing::WithParamInterface<WheelCase>
{
protected:
    // Points at the control's middle and turns the wheel one notch (xdotool's buttons 4 and
    // 5 are the wheel up and down).
    bool turnWheelOver(QWidget* control, bool down)
    {
        bringIntoView(control);
        QCoreApplication::processEvents();
        const QPoint centre = control->mapToGlobal(control->rect().center());
        return xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())})
            && xdotool({QStringLiteral("click"), down ? QStringLiteral("5") : QStringLiteral("4")});
    }

    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
};

TEST_P(WheelOverPagesOnDesktopTest, TheWheelScrollsThePageUntilAControlHasTheFocus)
{
    const WheelCase& wheelCase = GetParam();
    AppSettings settings(defaults, updater, application);
    wheelCase.prepare(settings);
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    auto* view = window->findChild<quillorna::SettingsView*>();
    ASSERT_NE(view, nullptr);
    view->selectTab(wheelCase.tab);
    if (auto* profiles = qobject_cast<quillorna::ProfileSettingsView*>(view->currentPage())) {
        profiles->model().select(profileID);
    }
    window->show();
    window->activateWindow();
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    ASSERT_TRUE(testing_support::pagesBuilt(*window));
    QTest::qWait(200);

    QList<QWidget*> controls;
    for (QWidget* widget : view->currentPage()->findChildren<QWidget*>()) {
        if (isValueControl(widget) && widget->isVisibleTo(window.get()) && widget->isEnabled()) {
            controls.append(widget);
        }
    }
    EXPECT_GE(controls.size(), wheelCase.controls);

    for (QWidget* control : controls) {
        const std::string name = (control->metaObject()->className() + QStringLiteral(" ")
            + (control->accessibleName().isEmpty() ? control->objectName() : control->accessibleName()))
                                     .toStdString();
        SCOPED_TRACE(name);
        QAbstractScrollArea* page = quillorna::wheelGuardedPage(control);
        ASSERT_NE(page, nullptr) << "a control on a scrolling page takes the wheel from it";
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus);
        if (control->hasFocus()) {
            window->setFocus();
        }

        // Unfocused: the page moves, the control and the stored settings do not.
        bringIntoView(control);
        QScrollBar* pageBar = page->verticalScrollBar();
        const bool down = pageBar->value() < pageBar->maximum();
        const int pageBefore = pageBar->value();
        const int valueBefore = valueOf(control);
        const auto storedBefore = defaults.values();
        ASSERT_TRUE(turnWheelOver(control, down));
        if (pageBar->maximum() > pageBar->minimum()) {
            EXPECT_TRUE(waitFor([&] { return pageBar->value() != pageBefore; }, std::chrono::seconds(3)))
                << "the page did not scroll";
        } else {
            QTest::qWait(300);
        }
        EXPECT_EQ(valueOf(control), valueBefore);
        EXPECT_EQ(defaults.values(), storedBefore);
        EXPECT_FALSE(control->hasFocus());

        // Focused (as a click or Tab leaves it): the wheel is the control's.
        const auto* box = qobject_cast<const QComboBox*>(control);
        if (box != nullptr && box->count() < 2) {
            continue;
        }
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitFor([&] { return control->hasFocus(); }));
        bool towardsEnd = true;
        if (box != nullptr) {
            towardsEnd = box->currentIndex() < box->count() - 1;
        } else if (const auto* slider = qobject_cast<const QAbstractSlider*>(control)) {
            towardsEnd = slider->value() < slider->maximum();
        }
        // A combo box steps down its list on a turn down, a slider grows on a turn up.
        const bool turnDown = box != nullptr ? towardsEnd : !towardsEnd;
        ASSERT_TRUE(turnWheelOver(control, turnDown));
        EXPECT_TRUE(waitFor([&] { return valueOf(control) != valueBefore; }, std::chrono::seconds(3)))
            << "the focused control did not take the wheel";
        window->setFocus();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPage, WheelOverPagesOnDesktopTest, ::testing::ValuesIn(wheelCases),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return std::string(info.param.name); });

}  // namespace
