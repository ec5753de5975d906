// The settings window and the setup under a larger desktop font (a user who set 12 pt in the
// desktop's Qt settings): every text grows with it, titles, descriptions and captions alike;
// at its default size every tab, the profile editor included, and every setup step still shows
// its texts whole, its pickers and fields wide enough for their texts, and scrolls only up and
// down.

#include "ColourFaults.h"
#include "DesktopFixture.h"
#include "LayoutFaults.h"
#include "PagesBuilt.h"
#include "SettingsTabWalk.h"
#include "SetupStepWalk.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/OnboardingWindow.h"
#include "app/SettingsWindow.h"
#include "platform/DesktopApplication.h"
#include "platform/KeyboardCapture.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SidebarButton.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QHash>
#include <QLabel>

namespace {

using quillorna::SettingsTab;
using Step = quillorna::OnboardingViewModel::Step;

// The size in pixels of each text the window shows, by where it is and what it says.
using TextSizes = QHash<QString, int>;

class LargerFontWalkOnDesktopTest : public testing_support::DesktopTest,
                                    protected testing_support::WindowServices,
                                    protected testing_support::WalkNotes
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        m_font = QApplication::font();
        useLargerFont();
    }

    void useLargerFont() const
    {
        QFont larger = m_font;
        larger.setPointSize(12);
        QApplication::setFont(larger);
    }

    void useDesktopFont() const { QApplication::setFont(m_font); }

    static void addTextSizes(QWidget& window, const QString& place, TextSizes& sizes)
    {
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&window) && !label->text().isEmpty()) {
                sizes.insert(place + QStringLiteral(": ") + label->text(), QFontInfo(label->font()).pixelSize());
            }
        }
    }

    // A sidebar row draws its title itself: one cut short by the sidebar's width.
    static QStringList sidebarFaults(quillorna::SettingsView& view)
    {
        QStringList faults;
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            const QWidget* row = view.sidebarButton(tab);
            if (row->width() < row->sizeHint().width()) {
                faults << QStringLiteral("the sidebar row \"%1\" is %2 px of the %3 px its title needs")
                              .arg(quillorna::rawValue(tab))
                              .arg(row->width())
                              .arg(row->sizeHint().width());
            }
        }
        return faults;
    }

    // The setup window on private services, shown.
    std::unique_ptr<quillorna::OnboardingWindow> openSetup()
    {
        auto setup
            = std::make_unique<quillorna::OnboardingWindow>(quillorna::OnboardingWindow::Services {settings, services,
                                                                notifications, platform::KeyboardCapture::shared(), {}},
                [] {});
        setup->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(setup.get()));
        setup->viewModel().selectedEngine.assign(quillorna::STTEngineType::deepgram);
        return setup;
    }

    // Shows each setup step in turn, built afresh, and runs `look` on it.
    static void forEachStep(quillorna::OnboardingWindow& setup, const std::function<void(const QString&)>& look)
    {
        for (const Step step : quillorna::OnboardingViewModel::allSteps) {
            ASSERT_TRUE(testing_support::showSetupStep(setup, step));
            look(QStringLiteral("setup-%1").arg(int(step)));
        }
    }

    // The size of every text of every tab and setup step under the application font now.
    TextSizes textSizes()
    {
        TextSizes sizes;
        {
            const testing_support::SettingsTabWalk walk(settings);
            EXPECT_NE(walk.view(), nullptr);
            for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
                EXPECT_TRUE(walk.show(tab));
                addTextSizes(walk.window(), testing_support::tabPlace(tab), sizes);
            }
        }
        const auto setup = openSetup();
        forEachStep(*setup, [&](const QString& place) { addTextSizes(*setup, place, sizes); });
        return sizes;
    }

    void TearDown() override
    {
        QApplication::setFont(m_font);
        platform::DesktopApplication::shared().setAppearance(std::nullopt);
    }

    QFont m_font;
};

TEST_F(LargerFontWalkOnDesktopTest, EveryTabAndTheProfileEditorFitAtTheDefaultSize)
{
    quillorna::Profile work = workChats(QStringLiteral("Anna"));
    work.aiPostProcessing = true;
    addProfile(work);

    for (const auto& [scheme, name] :
        {std::pair {platform::ColorScheme::Light, "light"}, std::pair {platform::ColorScheme::Dark, "dark"}}) {
        platform::DesktopApplication::shared().setAppearance(scheme);
        const testing_support::SettingsTabWalk walk(settings);
        QWidget* const window = &walk.window();
        quillorna::SettingsView* const view = walk.view();
        ASSERT_NE(view, nullptr);
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            ASSERT_TRUE(walk.show(tab, work.id));
            QTest::qWait(150);
            const QString place
                = QStringLiteral("larger-font-%1-%2").arg(testing_support::tabPlace(tab), QString::fromLatin1(name));
            EXPECT_TRUE(shoot(*window).save(screenshotPath(QStringLiteral("walk-%1.png").arg(place))));
            note(place, testing_support::layoutFaults(*window));
            note(place, testing_support::fieldFitFaults(*window));
            note(place, sidebarFaults(*view));
        }
        const auto setup = openSetup();
        forEachStep(*setup, [&](const QString& step) {
            const QString place = QStringLiteral("larger-font-%1-%2").arg(step, QString::fromLatin1(name));
            EXPECT_TRUE(shoot(*setup).save(screenshotPath(QStringLiteral("walk-%1.png").arg(place))));
            note(place, testing_support::layoutFaults(*setup));
            note(place, testing_support::fieldFitFaults(*setup));
        });
    }
    expectNoFaults();
}

// From the desktop's own font to 12 pt, every text grows as the font does (by a third from
// the test desktop's 9 pt): body texts, titles, captions and the setup's step line alike.
TEST_F(LargerFontWalkOnDesktopTest, EveryTextGrowsWithTheDesktopFont)
{
    platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Light);
    useDesktopFont();
    const TextSizes before = textSizes();
    useLargerFont();
    const TextSizes after = textSizes();
    const double growth = QFontInfo(QApplication::font()).pixelSize() / double(QFontInfo(m_font).pixelSize());
    ASSERT_GT(growth, 1.2) << "the test desktop's font is already large";
    ASSERT_GT(before.size(), 50);
    for (auto text = after.cbegin(); text != after.cend(); ++text) {
        if (!before.contains(text.key())) {
            continue;
        }
        const int was = before.value(text.key());
        if (text.value() < was * (growth - 0.15)) {
            note(text.key().left(60), {QStringLiteral("%1 px, was %2 px").arg(text.value()).arg(was)});
        }
    }
    expectNoFaults();
}

}  // namespace
