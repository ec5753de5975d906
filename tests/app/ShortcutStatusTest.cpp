// The tray's status line while no dictation shortcut is registered.

#include "AppDelegateFixture.h"

#include "app/StatusMenuModel.h"
#include "platform/KeyCodeTable.h"

#include <QAction>

namespace app_test {
namespace {

// A shortcut another program holds: it never registers, until the test says it works.
class HeldShortcut : public testing_support::FakeShortcut
{
public:
    std::optional<QString> registrationError() const override { return error; }

    std::optional<QString> error = QStringLiteral("Another program already uses this key combination.");
};

class ShortcutStatusTest : public AppDelegateFixture
{
protected:
    void SetUp() override
    {
        managerShortcut = &held;
        defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
        launch();
        settle();
    }

    HeldShortcut held;
};

TEST_F(ShortcutStatusTest, TheStatusSaysNoShortcutIsRegisteredAndWhereToChangeIt)
{
    delegate->refreshMenu();
    EXPECT_EQ(menuItem(0)->text(), QStringLiteral("No shortcut registered: change it in Settings \u2192 Dictation"));

    // Once one registers (changed in the settings window), the next look at the menu says so.
    held.error.reset();
    emit menu().aboutToShow();
    EXPECT_EQ(menuItem(0)->text(), QStringLiteral("Ready"));
}

// The Start/Stop item names the shortcut that works from any window, in Linux words, and no
// key while none does.
TEST_F(ShortcutStatusTest, TheStartItemShowsTheRegisteredShortcutOrNone)
{
    delegate->refreshMenu();
    EXPECT_EQ(menuItem(2)->text(), QStringLiteral("Start Dictation"));
    EXPECT_TRUE(menuItem(2)->shortcut().isEmpty());

    struct Case {
        quillorna::RegisteredShortcut shortcut;
        QString shown;
    };
    const Case cases[] = {
        {{96, 0}, QStringLiteral("F5")},
        {{2, 0x1200}, QStringLiteral("Ctrl+Shift+D")},
        {{platform::keycodes::globeKeyCode, 0}, QStringLiteral("Right Ctrl")},
    };
    held.error.reset();
    for (const Case& c : cases) {
        held.registered = c.shortcut;
        emit menu().aboutToShow();
        EXPECT_EQ(menuItem(2)->text(), QStringLiteral("Start Dictation\t") + c.shown);
    }

    // Taken by another program since: no key is shown.
    held.error = QStringLiteral("Another program already uses this key combination.");
    held.registered.reset();
    emit menu().aboutToShow();
    EXPECT_EQ(menuItem(2)->text(), QStringLiteral("Start Dictation"));
}

TEST(ShortcutStatusLineTest, NoShortcutStandsInForAnIdleReadyOnly)
{
    struct Case {
        const char* what;
        QString status;
        bool dictating;
        std::optional<QString> engineThatCannotTranscribe;
        QString expected;
    };
    const QString noShortcut = quillorna::noShortcutStatus;
    const Case cases[] = {
        {"idle", QStringLiteral("Ready"), false, std::nullopt, noShortcut},
        {"dictating from the menu", QStringLiteral("Listening..."), true, std::nullopt, QStringLiteral("Listening...")},
        {"an error keeps its reason", QStringLiteral("Error: no key"), false, std::nullopt,
            QStringLiteral("Error: no key")},
        {"an engine that cannot transcribe is the bigger fault", QStringLiteral("Ready"), false,
            QStringLiteral("Whisper"), QStringLiteral("Whisper cannot transcribe in this build")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quillorna::StatusMenuInput input;
        input.hasManager = true;
        input.statusText = c.status;
        input.isDictating = c.dictating;
        input.engineThatCannotTranscribe = c.engineThatCannotTranscribe;
        input.shortcutNotRegistered = true;
        EXPECT_EQ(quillorna::describeStatusMenu(input).statusLine, c.expected);
    }
}

}  // namespace
}  // namespace app_test
