// Settings wait a moment before they are written, so that a burst of changes is one write:
// a change followed at once by Ctrl+C, a logout's termination or the terminal closing is
// still on the disk when the program has ended.

#include "ProgramOnDesktop.h"

#include <csignal>

namespace e2e_test {
namespace {

struct EndingSignal {
    const char* name;
    int number;
};

void PrintTo(const EndingSignal& ending, std::ostream* out)
{
    *out << ending.name;
}

class ChangesAtTermination : public ProgramOnDesktopTest, public ::testing::WithParamInterface<EndingSignal>
{
};

// A hang-up (the terminal that ./run.sh runs in closed, or a logout that sends it after
// the termination) used to end the program at once with the change lost.
TEST_P(ChangesAtTermination, AChangeJustMadeIsWrittenBeforeTheProgramEnds)
{
    // With no tray, the settings window stands in and this version's news come over it.
    writeReturningUser(false);
    ServiceProcess& program = startProgram();
    ASSERT_TRUE(waitFor([&] { return settingsWindowShowsWhatsNew(); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();

    // "Got it" marks the news seen; the sheet goes with that change.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(program.process().processId()), GetParam().number), 0);

    EXPECT_EQ(exitCodeOf(program), std::optional<int>(0));
    EXPECT_EQ(settingsFile().string(QStringLiteral("lastSeenMajorVersion")), std::optional<QString>("3.15.0"));
}

INSTANTIATE_TEST_SUITE_P(Signals, ChangesAtTermination,
    ::testing::Values(
        EndingSignal {"interrupt", SIGINT}, EndingSignal {"termination", SIGTERM}, EndingSignal {"hang-up", SIGHUP}));

}  // namespace
}  // namespace e2e_test
