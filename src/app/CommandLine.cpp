/*
 * Turns the program's arguments into one request and answers those that need no running program.
 * commandLineArguments() drops the program name, readCommandLine() sorts the rest into the
 * program's own options, Qt's options and the first one that is neither, and answerCommandLine()
 * prints and gives an exit status or lets the program run. Qt's options are only recognised and
 * stepped over here, apart from the display name, which is copied into the request. The readers
 * keep no state, so the request carries the whole result.
 */
#include "app/CommandLine.h"

#include "platform/AppVersion.h"

#include <QStringView>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillorna {
namespace {

const QString settingsOption = QStringLiteral("--settings");
const QString helpOption = QStringLiteral("--help");
const QString shortHelpOption = QStringLiteral("-h");
const QString displayOption = QStringLiteral("display");
const QString versionOption = QStringLiteral("--version");

// The options QApplication takes for itself, written with one dash or two; the first ones
// are followed by a value. A session manager restarts the program with -session <id>.
constexpr std::array qtOptionsWithValue {u"platform", u"platformpluginpath", u"platformtheme", u"plugin",
    u"qwindowgeometry", u"geometry", u"qwindowtitle", u"title", u"qwindowicon", u"icon", u"display", u"name",
    u"session", u"style", u"stylesheet"};
// These take no value: "-sync" is accepted, while "-sync=1" is not and gets rejected.
constexpr std::array qtFlags {u"reverse", u"sync", u"widgetcount", u"testability", u"nograb", u"dograb"};

// How many arguments a Qt option at `argument` takes up (itself and its value), or 0 when
// it is none of Qt's.
int qtOptionLength(const QString& argument)
{
    if (!argument.startsWith(u'-')) {
        return 0;
    }
    // For "--platform=xcb" the dashes go first, "=" is found at 8 and the name becomes "platform":
    // the length is 1. For "-platform xcb" there is no "=", so the value is the next argument and
    // the length is 2.
    QStringView name = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    const bool valueAttached = equals >= 0;
    if (valueAttached) {
        name = name.left(equals);
    }
    const auto is = [&](QStringView known) { return name == known; };
    if (std::any_of(qtOptionsWithValue.begin(), qtOptionsWithValue.end(), is)) {
        return valueAttached ? 1 : 2;
    }
    // Matched by its beginning and counted as one argument, so a value for it has to be attached.
    if (name.startsWith(u"qmljsdebugger") || (!valueAttached && std::any_of(qtFlags.begin(), qtFlags.end(), is))) {
        return 1;
    }
    return 0;
}

// The value of Qt's option at `index` that is `name`, attached or the next argument.
std::optional<QString> qtOptionValue(const QStringList& arguments, qsizetype index, QStringView name)
{
    const QString& argument = arguments.at(index);
    const QStringView bare = QStringView(argument).mid(argument.startsWith(u"--") ? 2 : 1);
    if (bare == name) {
        // As the last argument the option has no value to give, and the caller keeps the display
        // it had.
        return index + 1 < arguments.size() ? std::optional(arguments.at(index + 1)) : std::nullopt;
    }
    // With the name "display", "-display=:1" has its "=" at 7, so the value starts at 8 and is
    // ":1". The "=" must follow at once, or a longer option with the same beginning would match.
    if (bare.startsWith(name) && bare.mid(name.size()).startsWith(u'=')) {
        return bare.mid(name.size() + 1).toString();
    }
    return std::nullopt;
}

// Whether all of `text` reached `stream`; says why not on standard error, as command-line
// tools do.
bool print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    // The flush belongs to the test: output sits in a buffer, and a full disk may only show when
    // it is written out.
    const bool written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size())
        && std::fflush(stream) == 0 && !std::ferror(stream);
    if (!written) {
        // Taken before anything else is called, since later library calls may overwrite errno.
        const int error = errno;
        std::fprintf(stderr, "quillorna: write error: %s\n", std::strerror(error));
    }
    return written;
}

}  // namespace

CommandLineRequest readCommandLine(const QStringList& arguments)
{
    bool wantsHelp = false;
    bool wantsVersion = false;
    QString display;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString& argument = arguments.at(index);
        if (argument == helpOption || argument == shortHelpOption) {
            wantsHelp = true;
        } else if (argument == versionOption) {
            wantsVersion = true;
        } else if (argument != settingsOption) {
            const int length = qtOptionLength(argument);
            // The first unknown argument ends the reading, even after --help: "--help foo" is
            // rejected with "foo" as the offending one.
            if (length == 0) {
                return {CommandLineRequest::Action::rejectArguments, argument};
            }
            // A later -display replaces an earlier one.
            if (const std::optional<QString> value = qtOptionValue(arguments, index, displayOption)) {
                display = *value;
            }
            // Steps over a separate value, so that it is not judged as an argument itself: for
            // "-platform xcb" this adds 1 and the loop's own step passes "xcb". A value missing at
            // the end only takes the index past the size, which ends the loop.
            index += length - 1;
        }
    }
    // Decided after the loop, so the order of the options does not matter: help goes before
    // version when both are given.
    if (wantsHelp) {
        return {CommandLineRequest::Action::printUsage, {}, display};
    }
    if (wantsVersion) {
        return {CommandLineRequest::Action::printVersion, {}, display};
    }
    return {CommandLineRequest::Action::run, {}, display};
}

QString usageText()
{
    return QStringLiteral("Usage: quillorna [--settings]\n"
                          "       quillorna --help | --version\n"
                          "\n"
                          "Quillorna lives in the system tray: press the dictation shortcut, speak, press it\n"
                          "again, and the text appears in the application in front.\n"
                          "\n"
                          "Options:\n"
                          "  --settings  open the settings window at start-up; when Quillorna already runs,\n"
                          "              bring its settings window to the front\n"
                          "  -h, --help  show this help and exit\n"
                          "  --version   show the version and exit\n");
}

QString versionText()
{
    return QStringLiteral("Quillorna ") + platform::AppVersion::current().withBuildNumber();
}

QStringList commandLineArguments(int argc, char** argv)
{
    QStringList arguments;
    // Starts at 1 because argv[0] is the program's name.
    for (int index = 1; index < argc; ++index) {
        arguments.append(QString::fromLocal8Bit(argv[index]));
    }
    return arguments;
}

std::optional<int> answerCommandLine(const CommandLineRequest& request)
{
    constexpr int writeFailed = 1;
    switch (request.action) {
    case CommandLineRequest::Action::run:
        return std::nullopt;
    case CommandLineRequest::Action::printUsage:
        return print(stdout, usageText()) ? 0 : writeFailed;
    case CommandLineRequest::Action::printVersion:
        // The version text has no line end of its own, unlike the usage text.
        return print(stdout, versionText() + u'\n') ? 0 : writeFailed;
    case CommandLineRequest::Action::rejectArguments:
        // Goes to standard error, so standard output stays empty for a caller that reads it. The
        // status is 2 whether or not the message could be written.
        print(stderr,
            (request.offending.startsWith(u'-') ? QStringLiteral("Unknown option: %1\n\n")
                                                : QStringLiteral("Unexpected argument: %1\n\n"))
                    .arg(request.offending)
                + usageText());
        return 2;
    }
    return 2;
}

}  // namespace quillorna
