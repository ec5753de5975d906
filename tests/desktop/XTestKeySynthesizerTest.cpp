#include "DesktopFixture.h"

#include "platform/linux/QtClipboard.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/XTestKeySynthesizer.h"

#include <QProcess>

namespace {

using testing_support::DesktopTest;

class XTestKeySynthesizerTest : public DesktopTest
{
};

TEST_F(XTestKeySynthesizerTest, PastesIntoTheWindowInFrontEvenWhileTheUserStillHoldsShift)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("pasted"));
    platform::x11::XTestKeySynthesizer keys(*connection);
    ASSERT_TRUE(keys.canSynthesize());

    // Shift still down from the shortcut would make the paste Control+Shift+V.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    ASSERT_TRUE(keys.preparePasteShortcut());
    keys.postPasteShortcut();

    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("pasted"))) << target->fieldText().toStdString();
    xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
}

TEST_F(XTestKeySynthesizerTest, PastesIntoTheWindowInFrontOnceTheUserLetsGoOfTheShortcut)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("pasted"));
    platform::x11::XTestKeySynthesizer keys(*connection);
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    bool shortcutPressed = false;
    constexpr std::uint32_t keyD = 2;
    constexpr std::uint32_t controlShift = 0x1200;
    ASSERT_EQ(keyboard.grabCombination(keyD, controlShift,
                  [&](platform::KeyTransition transition) {
                      shortcutPressed = shortcutPressed || transition == platform::KeyTransition::pressed;
                  }),
        std::nullopt);

    // The user presses the shortcut that ends the dictation and holds it a moment. While
    // its key is down the X server sends every key to the program that grabbed it.
    QProcess user;
    user.setProcessEnvironment(session->environment());
    user.start(QStringLiteral("xdotool"),
        {QStringLiteral("keydown"), QStringLiteral("ctrl+shift+d"), QStringLiteral("sleep"), QStringLiteral("0.5"),
            QStringLiteral("keyup"), QStringLiteral("ctrl+shift+d")});
    ASSERT_TRUE(waitFor([&] { return shortcutPressed; }));
    ASSERT_TRUE(keys.preparePasteShortcut());
    keys.postPasteShortcut();

    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("pasted"))) << target->fieldText().toStdString();
    EXPECT_TRUE(waitFor([&] { return user.state() == QProcess::NotRunning; }));
}

}  // namespace
