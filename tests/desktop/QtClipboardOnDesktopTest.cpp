#include "DesktopFixture.h"

#include "platform/linux/QtClipboard.h"

namespace {

using testing_support::DesktopTest;

class QtClipboardOnDesktopTest : public DesktopTest
{
};

TEST_F(QtClipboardOnDesktopTest, AnotherProgramTakingOurTextCountsAsAHandOverAndOurOwnReadsDoNot)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("dictated"));
    const quint64 before = clipboard.handOverCount();

    EXPECT_EQ(clipboard.text(), QStringLiteral("dictated"));
    EXPECT_FALSE(clipboard.contents().isEmpty());
    EXPECT_EQ(clipboard.handOverCount(), before);

    // A real paste: the key press gives the target's request a time after our write (a
    // request older than the write is turned down).
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("dictated")));
    EXPECT_GT(clipboard.handOverCount(), before);
}

}  // namespace
