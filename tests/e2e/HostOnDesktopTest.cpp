// The program itself on a private X11 desktop: it sets up dictation at start-up and
// answers the shortcut.

#include "ProgramOnDesktop.h"

namespace e2e_test {
namespace {

using HostOnDesktopTest = ProgramOnDesktopTest;

TEST_F(HostOnDesktopTest, StartsUpRegistersTheShortcutAndAnswersIt)
{
    ServiceProcess& program = startProgram();
    ASSERT_TRUE(waitForOutput(program, registeredLine));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+d")}));

    EXPECT_TRUE(waitForOutput(program, QStringLiteral("[Quillorna][engine] profile=Default")));
    // This session can paste: no prompt about what is missing.
    EXPECT_FALSE(QString::fromUtf8(program.output()).contains(QStringLiteral("No accessibility permission")));
    EXPECT_TRUE(program.isRunning());
}

}  // namespace
}  // namespace e2e_test
