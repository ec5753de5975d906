// The program started where no X server can be reached: it says why in one line and
// exits with a failure status of its own instead of aborting.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct NoDisplayCase {
    const char* name;
    // Without a value the variable stays removed; with one it is set again after the removal.
    std::optional<QString> display;
};

// GoogleTest finds this by argument-dependent lookup, so a failure prints the case's name instead
// of its raw bytes.
void PrintTo(const NoDisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartWithoutX11 : public ::testing::TestWithParam<NoDisplayCase>
{
};

TEST_P(StartWithoutX11, SaysSoInOneLineAndExitsWithAFailure)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited value could let the program start after all: QT_QPA_PLATFORM=offscreen, for
    // one, needs no X server.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"}) {
        environment.remove(name);
    }
    environment.insert("HOME", home.path());
    // The folder is named but not created here, so if it exists at the end, the program made it.
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    if (GetParam().display) {
        environment.insert("DISPLAY", *GetParam().display);
    }

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLORNA_APP_BINARY), {});
    // Also false when the program could not be started, so the exit checks below run only on a
    // finished process.
    ASSERT_TRUE(program.waitForFinished(30000));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "not killed by a signal (no abort, no core dump)";
    EXPECT_EQ(program.exitCode(), 1);
    // Dropping empty parts keeps the final line break from counting: "reason\n" gives one line,
    // not two.
    const QStringList errorLines
        = QString::fromLocal8Bit(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(errorLines.size(), 1) << errorLines.join('\n').toStdString();
    EXPECT_TRUE(errorLines.front().startsWith("Quillorna needs an X11 session")) << errorLines.front().toStdString();
    EXPECT_FALSE(QDir(home.filePath("config")).exists()) << "nothing was loaded or written before the check";
}

INSTANTIATE_TEST_SUITE_P(Cases, StartWithoutX11,
    ::testing::Values(NoDisplayCase {"DISPLAY unset", std::nullopt},
        NoDisplayCase {"DISPLAY pointing nowhere", QStringLiteral(":32761")}));

}  // namespace
