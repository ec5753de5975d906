// --help, --version and options the program does not take are answered at once: without a
// display, without loading settings, and without a word to a copy that already runs.

#include "ProgramOnDesktop.h"
#include "app/CommandLine.h"

#include <QDir>
#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>

namespace e2e_test {
namespace {

struct OptionCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    QString standardOutput;
    QString standardError;
};

void PrintTo(const OptionCase& row, std::ostream* out)
{
    *out << row.name;
}

const QString versionLine = quillorna::versionText() + u'\n';

const OptionCase optionCases[] = {
    {"help", {"--help"}, 0, quillorna::usageText(), {}},
    {"short help", {"-h"}, 0, quillorna::usageText(), {}},
    {"version", {"--version"}, 0, versionLine, {}},
    {"help beside settings", {"--settings", "--help"}, 0, quillorna::usageText(), {}},
    {"unknown option", {"--bogus"}, 2, {}, QStringLiteral("Unknown option: --bogus\n\n") + quillorna::usageText()},
    {"stray word", {"settings"}, 2, {}, QStringLiteral("Unexpected argument: settings\n\n") + quillorna::usageText()},
};

// Runs the program and checks what it answered; the folder its settings would go to must
// stay untouched.
void expectAnswer(const OptionCase& row, const QProcessEnvironment& environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUILLORNA_APP_BINARY), row.arguments);
    ASSERT_TRUE(program.waitForFinished(30000)) << "it did not end by itself";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), row.exitCode);
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardOutput()), row.standardOutput);
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardError()), row.standardError);
    EXPECT_FALSE(QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME"))).exists(QStringLiteral("Quillorna")))
        << "settings were loaded";
}

TEST(CommandLineOptions, TheVersionIsTheBuildsOne)
{
    EXPECT_TRUE(versionLine.startsWith(QStringLiteral("Quillorna " QUILLORNA_PROJECT_VERSION)))
        << versionLine.toStdString();
}

class CommandLineWithoutDisplay : public ::testing::TestWithParam<OptionCase>
{
};

TEST_P(CommandLineWithoutDisplay, AnswersWithoutAnXServer)
{
    QTemporaryDir root;
    QProcessEnvironment environment = ServiceProcess::privateEnvironment(root.path());
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    expectAnswer(GetParam(), environment);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineWithoutDisplay, ::testing::ValuesIn(optionCases));

// A desktop where a copy of the program already listens on its socket.
class CommandLineBesideARunningCopy : public ProgramOnDesktopTest, public ::testing::WithParamInterface<OptionCase>
{
};

TEST_P(CommandLineBesideARunningCopy, AnswersWithoutContactingIt)
{
    const QProcessEnvironment environment = session.environment();
    QLocalServer runningCopy;
    ASSERT_TRUE(
        runningCopy.listen(environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QStringLiteral("/quillorna.socket")))
        << runningCopy.errorString().toStdString();

    expectAnswer(GetParam(), environment);
    EXPECT_FALSE(runningCopy.waitForNewConnection(200)) << "it knocked at the running copy";
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineBesideARunningCopy, ::testing::ValuesIn(optionCases));

// An answer that does not reach its reader (here a full disk) is a failure, as it is for the
// system's own command-line tools; it used to exit with success.
TEST(CommandLineOptions, AnAnswerThatCannotBeWrittenFails)
{
    QTemporaryDir root;
    const QProcessEnvironment environment = ServiceProcess::privateEnvironment(root.path());
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("--version")}) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
        program.start(QStringLiteral(QUILLORNA_APP_BINARY), {option});
        ASSERT_TRUE(program.waitForFinished(30000)) << "it did not end by itself";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << option.toStdString();
        EXPECT_EQ(program.exitCode(), 1) << option.toStdString();
        EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardError()),
            QStringLiteral("quillorna: write error: No space left on device\n"))
            << option.toStdString();
    }
}

// Qt opens the display named by -display, not $DISPLAY; one where no X server answers used
// to pass the check (the environment's display answers) and then abort the program in Qt.
TEST_F(ProgramOnDesktopTest, ADisplayOnTheCommandLineWithoutAnXServerIsSaidInOneLine)
{
    QProcess program;
    program.setProcessEnvironment(session.environment());
    program.start(QStringLiteral(QUILLORNA_APP_BINARY), {QStringLiteral("-display"), QStringLiteral(":32761")});
    ASSERT_TRUE(program.waitForFinished(30000)) << "it did not end by itself";

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "not killed by a signal (no abort, no core dump)";
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(program.readAllStandardError()),
        QStringLiteral("Quillorna needs an X11 session, and no X server answers at DISPLAY=:32761.\n"));
}

}  // namespace
}  // namespace e2e_test
