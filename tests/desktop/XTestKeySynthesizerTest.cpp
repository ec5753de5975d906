#include "DesktopFixture.h"

#include "platform/linux/QtClipboard.h"
#include "platform/x11/XTestKeySynthesizer.h"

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

}  // namespace
