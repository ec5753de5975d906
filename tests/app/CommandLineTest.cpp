// What the program makes of its command line, before anything starts.

#include "app/CommandLine.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace {

using quillorna::CommandLineRequest;
using Action = CommandLineRequest::Action;

// Runs readCommandLine over a table of argument lists and compares the returned request field by
// field, then looks at the usage and version texts. A row holds the arguments without the
// program's own name, and the action, offending argument and display they should give. Its name
// serves twice: PrintTo shows it in failures, and the lambda that closes the table turns it into
// the test's name. No row changes anything another one reads, so they can run in any order.
struct CommandLineCase {
    const char* name;
    QStringList arguments;
    CommandLineRequest expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would dump the row's raw bytes.
void PrintTo(const CommandLineCase& row, std::ostream* out)
{
    *out << row.name;
}

class ReadCommandLine : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(ReadCommandLine, AsksForWhatTheArgumentsSay)
{
    const CommandLineRequest request = quillorna::readCommandLine(GetParam().arguments);
    EXPECT_EQ(request.action, GetParam().expected.action);
    EXPECT_EQ(request.offending, GetParam().expected.offending);
    EXPECT_EQ(request.display, GetParam().expected.display);
}

// The display is left at its default, so a row expecting this also checks that none was picked up,
// as with "-display" given last and without a value.
const CommandLineRequest run {Action::run, {}};
const CommandLineRequest usage {Action::printUsage, {}};
const CommandLineRequest version {Action::printVersion, {}};
CommandLineRequest rejected(const char* argument)
{
    // The argument is expected back whole: "--settings=general" is reported with its value, not
    // cut to "--settings".
    return {Action::rejectArguments, QString::fromUtf8(argument)};
}

// A rejected argument beats help, help beats version, and version beats a plain run, wherever they
// stand. Between two rejected ones the first is named.
INSTANTIATE_TEST_SUITE_P(Cases, ReadCommandLine,
    ::testing::Values(CommandLineCase {"nothing", {}, run}, CommandLineCase {"settings", {"--settings"}, run},
        CommandLineCase {"help", {"--help"}, usage}, CommandLineCase {"version", {"--version"}, version},
        CommandLineCase {"help wins over version", {"--version", "--help"}, usage},
        CommandLineCase {"help beside settings", {"--settings", "--help"}, usage},
        CommandLineCase {"unknown option", {"--bogus"}, rejected("--bogus")},
        CommandLineCase {"short help", {"-h"}, usage}, CommandLineCase {"unknown short option", {"-v"}, rejected("-v")},
        CommandLineCase {"unknown option wins over help", {"--help", "--verbose"}, rejected("--verbose")},
        CommandLineCase {"option with a value attached", {"--settings=general"}, rejected("--settings=general")},
        CommandLineCase {"a stray word", {"settings"}, rejected("settings")},
        CommandLineCase {"the first of two unknown", {"-x", "-y"}, rejected("-x")},
        // Qt's own options stay Qt's: a session manager restarts the program with -session.
        CommandLineCase {"session restart", {"-session", "1a2b3c_4"}, run},
        CommandLineCase {"platform with its value", {"-platform", "xcb", "--settings"}, run},
        CommandLineCase {"Qt option with two dashes", {"--style", "Fusion"}, run},
        CommandLineCase {"Qt option with its value attached", {"-style=Fusion", "--version"}, version},
        CommandLineCase {"Qt flag", {"-reverse"}, run},
        CommandLineCase {"a Qt option's value is not read as an option", {"-title", "--bogus"}, run},
        CommandLineCase {"a Qt flag takes no value", {"-reverse", "stray"}, rejected("stray")},
        // Qt opens the display the command line names, not $DISPLAY: the check before the
        // start has to look at that one.
        CommandLineCase {"display", {"-display", ":9"}, {Action::run, {}, ":9"}},
        CommandLineCase {"display with two dashes, attached", {"--display=:9", "--settings"}, {Action::run, {}, ":9"}},
        CommandLineCase {"the last display counts", {"-display", ":8", "-display", ":9"}, {Action::run, {}, ":9"}},
        CommandLineCase {"display name without its value", {"-display"}, run}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here: "help wins over version"
        // becomes help_wins_over_version. Names must still differ afterwards. The cast is needed
        // because isalnum is undefined for a negative char.
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST(CommandLineTexts, TheUsageNamesEveryOptionTheProgramTakes)
{
    const QString usage = quillorna::usageText();
    for (const char* option : {"--settings", "-h", "--help", "--version"}) {
        EXPECT_TRUE(usage.contains(QString::fromUtf8(option))) << option;
    }
    EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: quillorna"))) << usage.toStdString();
}

TEST(CommandLineTexts, TheVersionIsTheProjectsOne)
{
    // The macro is joined to the literal by the preprocessor's rules, so it must expand to a
    // string literal. Only the start is compared; more text may follow.
    EXPECT_TRUE(quillorna::versionText().startsWith(QStringLiteral("Quillorna " QUILLORNA_PROJECT_VERSION)))
        << quillorna::versionText().toStdString();
}

}  // namespace
