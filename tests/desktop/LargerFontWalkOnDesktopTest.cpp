// The settings window under a larger desktop font (a user who set 12 pt in the desktop's Qt
// settings): at its default size every tab, the profile editor included, still shows its
// texts whole, its pickers and fields wide enough for their texts, and scrolls only up and
// down.

#include "ColourFaults.h"
#include "DesktopFixture.h"
#include "LayoutFaults.h"
#include "PagesBuilt.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/SettingsWindow.h"
#include "platform/DesktopApplication.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsView.h"

#include <QApplication>
#include <QFont>

namespace {

using quillorna::SettingsTab;

class LargerFontWalkOnDesktopTest : public testing_support::DesktopTest,
                                    protected testing_support::WindowServices,
                                    protected testing_support::WalkNotes
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        m_font = QApplication::font();
        QFont larger = m_font;
        larger.setPointSize(12);
        QApplication::setFont(larger);
    }

    void TearDown() override
    {
        QApplication::setFont(m_font);
        platform::DesktopApplication::shared().setAppearance(std::nullopt);
    }

private:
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
        const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
        window->show();
        window->resize(750, 520);
        auto* view = window->findChild<quillorna::SettingsView*>();
        ASSERT_NE(view, nullptr);
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            view->selectTab(tab);
            ASSERT_TRUE(testing_support::pagesBuilt(*window));
            if (auto* page = qobject_cast<quillorna::ProfileSettingsView*>(view->currentPage())) {
                page->model().select(work.id);
            }
            QTest::qWait(150);
            const QString place
                = QStringLiteral("larger-font-%1-%2").arg(testing_support::tabPlace(tab), QString::fromLatin1(name));
            EXPECT_TRUE(shoot(*window).save(screenshotPath(QStringLiteral("walk-%1.png").arg(place))));
            note(place, testing_support::layoutFaults(*window));
            note(place, testing_support::fieldFitFaults(*window));
        }
    }
    expectNoFaults();
}

}  // namespace
