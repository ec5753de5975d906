#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quillorna {

// What the command line asks of the program, read before anything starts.
struct CommandLineRequest {
    enum class Action {
        // Start (or hand over to the running copy); `--settings` is read later on.
        run,
        printUsage,
        printVersion,
        // An argument the program does not take: `offending` names the first one.
        rejectArguments,
    };
    Action action = Action::run;
    QString offending;
    // The X display Qt's -display option names; empty when the environment's is used.
    QString display;

    bool operator==(const CommandLineRequest&) const = default;
};

// The program's arguments without its name.
QStringList commandLineArguments(int argc, char** argv);

// `arguments` without the program's name. Qt's own options (-platform xcb, -session <id>
// from the session manager, ...) are left to Qt and are not the program's concern here.
CommandLineRequest readCommandLine(const QStringList& arguments);

QString usageText();
// The program's name and its version, with the build number when the build has one.
QString versionText();

// Answers --help, --version and arguments the program does not take on the spot: prints
// what they ask for and gives the exit status; nothing when the program is to run. An
// answer that cannot be written out in full (a full disk, a closed pipe) fails with 1.
std::optional<int> answerCommandLine(const CommandLineRequest& request);

}  // namespace quillorna
