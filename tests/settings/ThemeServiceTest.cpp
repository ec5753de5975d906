/*
 * Checks when a stored or changed appearance reaches the desktop, and that the palette's colours
 * are defined. Each theme test gives an AppSettings to a ThemeService, calls start() and turns the
 * event loop by hand, because later changes are applied only on the next turn. The
 * appearanceChanges counter is set back to 0 before the step under test, so that it counts that
 * step alone.
 */
#include "SettingsFixture.h"

#include "settings/Palette.h"
#include "settings/ThemeService.h"

#include <QCoreApplication>

using namespace quillorna;
using platform::ColorScheme;

namespace {

class ThemeServiceTest : public settings_test::SettingsFixture
{
protected:
    static void nextTurnOfTheEventLoop() { QCoreApplication::processEvents(); }
};

// An empty `applied` means that no scheme is forced on the desktop.
struct StartCase {
    const char* stored;
    std::optional<ColorScheme> applied;
};

TEST_F(ThemeServiceTest, StartAppliesTheStoredAppearanceAtOnceAndAgainOnTheNextTurn)
{
    // The stored text is matched by exact case: "Dark" is not "dark", so it ends like "system",
    // with no scheme set.
    const std::vector<StartCase> cases {
        {"light", ColorScheme::Light}, {"dark", ColorScheme::Dark}, {"system", std::nullopt}, {"Dark", std::nullopt}};
    for (const auto& [stored, applied] : cases) {
        SCOPED_TRACE(stored);
        platform::InMemoryUserDefaults store;
        store.setString("appearance", stored);
        platform::RecordingDesktopApplication desktop;
        // The desktop begins on a scheme other than the expected one, Light for "dark" and Dark
        // for the other three, so the check cannot pass unless start() sets it.
        desktop.setAppearance(ColorScheme::Dark == applied ? ColorScheme::Light : ColorScheme::Dark);
        desktop.appearanceChanges = 0;
        const auto settings = load(store);
        ThemeService theme(*settings, desktop);

        theme.start();
        EXPECT_EQ(desktop.appearance(), applied);
        EXPECT_EQ(desktop.appearanceChanges, 1);
        nextTurnOfTheEventLoop();
        EXPECT_EQ(desktop.appearance(), applied);
        EXPECT_EQ(desktop.appearanceChanges, 2);
    }
}

TEST_F(ThemeServiceTest, ChangesApplyOnTheNextTurnAndRepeatedValuesAreDropped)
{
    const auto settings = load();
    ThemeService theme(*settings, application);
    theme.start();
    nextTurnOfTheEventLoop();
    // The turn above lets the repeat made by start() run first; otherwise it would be counted with
    // the changes below.
    application.appearanceChanges = 0;

    settings->setAppearance(AppearanceMode::dark);
    // Still unset, because the change is only queued.
    EXPECT_EQ(application.appearance(), std::nullopt);
    settings->setAppearance(AppearanceMode::dark);
    nextTurnOfTheEventLoop();
    EXPECT_EQ(application.appearance(), ColorScheme::Dark);
    EXPECT_EQ(application.appearanceChanges, 1);

    settings->setAppearance(AppearanceMode::system);
    nextTurnOfTheEventLoop();
    EXPECT_EQ(application.appearance(), std::nullopt);
    EXPECT_EQ(application.appearanceChanges, 2);
}

TEST_F(ThemeServiceTest, StartingAgainLeavesOneSubscription)
{
    const auto settings = load();
    ThemeService theme(*settings, application);
    theme.start();
    // A second connection would apply one change twice and make the count below 2.
    theme.start();
    nextTurnOfTheEventLoop();
    application.appearanceChanges = 0;

    settings->setAppearance(AppearanceMode::light);
    nextTurnOfTheEventLoop();
    EXPECT_EQ(application.appearanceChanges, 1);
}

TEST_F(ThemeServiceTest, AChangeQueuedForAServiceThatIsGoneDoesNothing)
{
    const auto settings = load();
    {
        ThemeService theme(*settings, application);
        theme.start();
        settings->setAppearance(AppearanceMode::dark);
    }
    // The service went out of scope with the dark change still queued; the reset drops what
    // start() had applied by then.
    application.appearanceChanges = 0;
    nextTurnOfTheEventLoop();
    EXPECT_EQ(application.appearanceChanges, 0);
    settings->setAppearance(AppearanceMode::light);
    nextTurnOfTheEventLoop();
    EXPECT_EQ(application.appearanceChanges, 0);
}

TEST(PaletteTest, EveryColourTheViewsDrawWithIsDefinedAndTheOverlayTextIsReadable)
{
    // Each colour is looked up by its name in the built-in table the first time it is drawn.
    const std::vector<std::pair<const char*, const QColor&>> colours {
        {"accent purple", Palette::accentPurple()},
        {"primary surface", Palette::surfacePrimary()},
        {"secondary surface", Palette::surfaceSecondary()},
        {"success", Palette::statusSuccess()},
        {"warning", Palette::statusWarning()},
        {"danger", Palette::statusDanger()},
        {"neutral", Palette::statusNeutral()},
        {"overlay background", Palette::hudBackground()},
        {"overlay text", Palette::hudForeground()},
    };
    for (const auto& [name, colour] : colours) {
        EXPECT_TRUE(colour.isValid()) << name;
    }
    // The overlay's text must stay readable on its own background.
    EXPECT_GT(Palette::hudForeground().lightnessF() - Palette::hudBackground().lightnessF(), 0.6);
}

}  // namespace
