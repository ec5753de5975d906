#pragma once

// The program itself on a private X11 desktop: its settings written beforehand, its
// output read as it comes, and the user's mouse and keys played with xdotool.

#include "platform/linux/JsonFileUserDefaults.h"
#include "support/DesktopSession.h"
#include "support/QtPrinters.h"
#include "support/ServiceProcess.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>

namespace e2e_test {

using namespace std::chrono_literals;
using testing_support::DesktopSession;
using testing_support::ServiceProcess;

const QString registeredLine
    = QStringLiteral("[Murmelink] Hotkey registered: ⌃⇧D, mode: Toggle (press to start, press to stop)");
const QString settingsLoadedPrefix = QStringLiteral("[Quillorna][settings] LOADED:");
const QString settingsWindowTitle = QStringLiteral("Quillorna Settings");
// The what's-new sheet has no title of its own: the desktop shows the program's name.
const QString whatsNewSheetTitle = QStringLiteral("Quillorna");

// The waits are long: a loaded two-core machine runs the X server, the tray, the sound
// server and the test side by side.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s)
{
    return QTest::qWaitFor(done, int(timeout.count()));
}

inline QStringList outputLines(ServiceProcess& program)
{
    return QString::fromUtf8(program.output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

inline qsizetype countLinesStartingWith(ServiceProcess& program, const QString& prefix)
{
    const QStringList lines = outputLines(program);
    return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); });
}

inline bool waitForOutput(ServiceProcess& program, const QString& text, std::chrono::milliseconds timeout = 20s)
{
    return waitFor([&] { return QString::fromUtf8(program.output()).contains(text); }, timeout);
}

class ProgramOnDesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!session.start()) {
            if (session.isProgramMissing()) {
                GTEST_SKIP() << session.unavailableReason().toStdString();
            }
            FAIL() << session.unavailableReason().toStdString();
        }
    }

    void TearDown() override
    {
        if (HasFailure()) {
            for (const auto& program : programs) {
                std::cerr << "The program's output:\n" << program->output().toStdString() << std::endl;
            }
        }
        programs.clear();
    }

    platform::JsonFileUserDefaults settingsFile() const
    {
        return platform::JsonFileUserDefaults(session.environment().value(QStringLiteral("XDG_CONFIG_HOME"))
            + QStringLiteral("/Quillorna/settings.json"));
    }

    // A user who went through the setup and has seen this version's news.
    void writeReturningUser(bool seenWhatsNew = true)
    {
        platform::JsonFileUserDefaults defaults = settingsFile();
        defaults.setBool(QStringLiteral("hasCompletedOnboarding"), true);
        if (seenWhatsNew) {
            defaults.setString(QStringLiteral("lastSeenMajorVersion"), QStringLiteral("3.15.0"));
        }
        defaults.synchronize();
    }

    // Starts a copy of the program; with `waitUntilRegistered`, returns once its shortcut
    // is registered.
    ServiceProcess& startProgram(const QProcessEnvironment& environment, bool waitUntilRegistered = true)
    {
        programs.push_back(
            std::make_unique<ServiceProcess>(QStringLiteral(QUILLORNA_APP_BINARY), QStringList {}, environment));
        ServiceProcess& program = *programs.back();
        const bool started = program.start(
            [&] {
                return !waitUntilRegistered
                    || QString::fromUtf8(program.output()).contains(QStringLiteral("[Murmelink] Hotkey regist"));
            },
            30s);
        EXPECT_TRUE(started) << program.errorText().toStdString();
        return program;
    }
    ServiceProcess& startProgram(bool waitUntilRegistered = true)
    {
        return startProgram(session.environment(), waitUntilRegistered);
    }

    // Waits for the program to end by itself; its exit code, or nothing when it did not.
    static std::optional<int> exitCodeOf(ServiceProcess& program, std::chrono::milliseconds timeout = 20s)
    {
        if (!waitFor([&] { return !program.isRunning(); }, timeout)) {
            return std::nullopt;
        }
        if (program.process().exitStatus() != QProcess::NormalExit) {
            return std::nullopt;
        }
        return program.process().exitCode();
    }

    bool xdotool(const QStringList& arguments, QString* output = nullptr)
    {
        return session.run(QStringLiteral("xdotool"), arguments, output);
    }

    bool activeWindowIs(const QString& title) { return session.activeWindowTitle() == title; }

    // Whether a window of exactly this title is on screen.
    bool windowIsVisible(const QString& title)
    {
        QString found;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^%1$").arg(QRegularExpression::escape(title))},
            &found);
        return !found.trimmed().isEmpty();
    }

    // The settings window, with this version's news in front of it: what a user who has not
    // seen them gets, 0.3 s after the window.
    bool settingsWindowShowsWhatsNew()
    {
        return windowIsVisible(settingsWindowTitle) && activeWindowIs(whatsNewSheetTitle);
    }

    DesktopSession session;
    std::vector<std::unique_ptr<ServiceProcess>> programs;
};

}  // namespace e2e_test
