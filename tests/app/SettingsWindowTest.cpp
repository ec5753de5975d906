/*
 * Builds the settings window over the fixture's settings, shows it, and checks its title, sizes,
 * first tab and the view inside it.
 */
#include "ui/UiFixture.h"

#include "app/SettingsWindow.h"
#include "ui/settings/SettingsView.h"

namespace {

using quillorna::SettingsTab;

class SettingsWindowTest : public ui_test::UiFixture
{
};

TEST_F(SettingsWindowTest, OpensOnTheDictationTabAtItsSize)
{
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(*settings);
    window->show();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillorna Settings"));
    EXPECT_EQ(window->size(), QSize(750, 520));
    EXPECT_EQ(window->minimumSize(), QSize(700, 500));
    const auto* view = window->findChild<quillorna::SettingsView*>();
    // Ends the test on null, since the checks below dereference the view.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->selectedTab(), SettingsTab::dictation);
    // Compares addresses, so a view holding an equal copy of the settings would fail.
    EXPECT_EQ(&view->settings(), settings.get());
}

}  // namespace
