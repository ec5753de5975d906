// The program itself on a private X11 desktop: it sets up dictation at start-up, answers
// the shortcut, and a second copy cannot take the shortcut the first one holds.

#include "support/DesktopSession.h"
#include "support/QtPrinters.h"
#include "support/ServiceProcess.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using testing_support::DesktopSession;
using testing_support::ServiceProcess;

const QString registeredLine
    = QStringLiteral("[Murmelink] Hotkey registered: ⌃⇧D, mode: Toggle (press to start, press to stop)");

bool waitForOutput(ServiceProcess& program, const QString& text, int timeoutMs = 20000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        if (QString::fromUtf8(program.output()).contains(text)) {
            return true;
        }
        program.process().waitForReadyRead(50);
    }
    return QString::fromUtf8(program.output()).contains(text);
}

class HostOnDesktopTest : public ::testing::Test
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

    std::unique_ptr<ServiceProcess> startProgram()
    {
        auto program = std::make_unique<ServiceProcess>(
            QStringLiteral(QUILLORNA_APP_BINARY), QStringList {}, session.environment());
        const bool started = program->start(
            [&] {
                const QString output = QString::fromUtf8(program->output());
                return output.contains(QStringLiteral("[Murmelink] Hotkey regist"));
            },
            std::chrono::seconds(30));
        EXPECT_TRUE(started) << program->errorText().toStdString();
        return program;
    }

    DesktopSession session;
};

TEST_F(HostOnDesktopTest, StartsUpRegistersTheShortcutAndAnswersIt)
{
    auto program = startProgram();
    ASSERT_TRUE(waitForOutput(*program, registeredLine)) << program->output().toStdString();

    ASSERT_TRUE(session.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+d")}));

    EXPECT_TRUE(waitForOutput(*program, QStringLiteral("[Quillorna][engine] profile=Default")))
        << program->output().toStdString();
    // This session can paste: no prompt about what is missing.
    EXPECT_FALSE(QString::fromUtf8(program->output()).contains(QStringLiteral("No accessibility permission")));
    EXPECT_TRUE(program->isRunning());
}

TEST_F(HostOnDesktopTest, SecondCopyReportsThatTheShortcutIsTaken)
{
    auto first = startProgram();
    ASSERT_TRUE(waitForOutput(*first, registeredLine));

    auto second = startProgram();

    EXPECT_TRUE(waitForOutput(*second,
        QStringLiteral(
            "[Murmelink] Hotkey registration failed: ⌃⇧D: Another program already uses this key combination.")))
        << second->output().toStdString();
    EXPECT_FALSE(QString::fromUtf8(second->output()).contains(registeredLine));
}

}  // namespace
