/*
 * Checks that the AI and language tab shows an AISettingsView, and that leaving the tab and coming
 * back destroys the old page and builds another.
 */
#include "ui/UiFixture.h"

#include "app/SettingsWindow.h"
#include "ui/ai-profiles/AISettingsView.h"
#include "ui/settings/SettingsView.h"

namespace {

using quillorna::SettingsTab;

class AILanguageTabTest : public ui_test::UiFixture
{
};

TEST_F(AILanguageTabTest, TheTabShowsTheAIAndLanguagePageBuiltAfreshOnEachVisit)
{
    quillorna::SettingsView view(*settings, SettingsTab::aiLanguage, quillorna::allSettingsPages());
    // A QPointer turns null when its widget is destroyed, which tells deletion from mere hiding.
    const QPointer<QWidget> first = view.currentPage();
    ASSERT_NE(qobject_cast<quillorna::AISettingsView*>(first.data()), nullptr);

    view.selectTab(SettingsTab::about);
    view.selectTab(SettingsTab::aiLanguage);
    ui_test::runDeferredDeletes();

    EXPECT_TRUE(first.isNull());
    EXPECT_NE(qobject_cast<quillorna::AISettingsView*>(view.currentPage()), nullptr);
}

}  // namespace
