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

    bool operator==(const CommandLineRequest&) const = default;
};

// `arguments` without the program's name. Qt's own options (-platform xcb, -session <id>
// from the session manager, ...) are left to Qt and are not the program's concern here.
CommandLineRequest readCommandLine(const QStringList& arguments);

QString usageText();
// The program's name and its version, with the build number when the build has one.
QString versionText();

// Answers --help, --version and arguments the program does not take on the spot: prints
// what they ask for and gives the exit status; nothing when the program is to run.
std::optional<int> answerCommandLine(int argc, char** argv);

}  // namespace quillorna
