// Pastes on the private desktop while the programs that own what the user had copied and
// selected are slow or silent: the real clipboard, key presses and selection readings, with
// hostile owner clients in place of the user's programs.

#include "DesktopFixture.h"

#include "pipeline/AccessibilityService.h"
#include "platform/Clock.h"
#include "platform/DesktopApplication.h"
#include "platform/UpdaterController.h"
#include "platform/linux/QtClipboard.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "platform/scripted/ScriptedTrustPrompt.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/XTestKeySynthesizer.h"
#include "settings/AppSettings.h"
#include "support/LogCapture.h"
#include "support/SelectionOwner.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

using namespace std::chrono_literals;
using testing_support::DesktopTest;
using testing_support::SelectionOwner;

class PasteWithSlowOwnersOnDesktopTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        settings.setClipboardRestoreDelay(0.3);
        settings.setKeepInClipboard(false);
        workspace = std::make_unique<platform::x11::X11Workspace>(*connection);
        keys = std::make_unique<platform::x11::XTestKeySynthesizer>(*connection);
        delivery = std::make_unique<quillorna::AccessibilityService>(
            quillorna::AccessibilityService::Desktop {*workspace, clipboard, *keys, trustPrompt}, settings,
            platform::Clock::system(),
            [](std::chrono::milliseconds step) { QThread::msleep(static_cast<unsigned long>(step.count())); });
    }

    void TearDown() override
    {
        delivery.reset();
        if (terminal.state() != QProcess::NotRunning) {
            terminal.kill();
            terminal.waitForFinished();
        }
    }

    QByteArray display() const { return session->display().toLocal8Bit(); }

    testing_support::LogCapture log;
    platform::InMemoryUserDefaults defaults;
    platform::RecordingUpdaterController updater;
    platform::RecordingDesktopApplication application;
    quillorna::AppSettings settings {defaults, updater, application};
    platform::QtClipboard clipboard;
    platform::ScriptedTrustPrompt trustPrompt;
    std::unique_ptr<platform::x11::X11Workspace> workspace;
    std::unique_ptr<platform::x11::XTestKeySynthesizer> keys;
    std::unique_ptr<quillorna::AccessibilityService> delivery;
    QProcess terminal;
};

// xterm pastes the primary selection, so a paste into it takes over both the clipboard and
// the selection. Their owners here never answer: the paste waits for their questions to go
// out without stopping this thread's event loop, then reaches the terminal all the same.
TEST_F(PasteWithSlowOwnersOnDesktopTest, APasteIntoXtermWhileSilentOwnersHoldBothSelectionsKeepsTheEventLoopTurning)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) {
        GTEST_SKIP() << "xterm is not installed (scripts/install-deps.sh test installs it)";
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("typed.txt"));
    terminal.setProcessEnvironment(session->environment());
    terminal.start(QStringLiteral("xterm"),
        {QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("exec cat > '%1'").arg(file)});
    ASSERT_TRUE(terminal.waitForStarted());
    ASSERT_TRUE(waitFor([&] {
        const auto front = workspace->frontmostApplication();
        return front && front->bundleIdentifier == QStringLiteral("XTerm");
    })) << "the terminal did not come to the front";
    SelectionOwner silentClipboard(display(), SelectionOwner::Offer {.selection = "CLIPBOARD", .silent = true});
    SelectionOwner silentSelection(display(), SelectionOwner::Offer {.selection = "PRIMARY", .silent = true});
    ASSERT_TRUE(silentClipboard.owns() && silentSelection.owns());
    ASSERT_TRUE(waitFor([&] { return clipboard.changeCount() > 0 && clipboard.selectionChangeCount() > 0; }));

    const quint64 changesBefore = clipboard.changeCount();
    const quint64 handOversBefore = clipboard.handOverCount();
    std::optional<bool> turnedBeforeTheTakeOver;
    QTimer::singleShot(0, [&] { turnedBeforeTheTakeOver = clipboard.changeCount() == changesBefore; });
    const QString text = QStringLiteral("echo dictated past silent owners");

    EXPECT_FALSE(delivery->insertText(text, std::nullopt));

    ASSERT_TRUE(waitFor([&] { return turnedBeforeTheTakeOver.has_value(); }));
    EXPECT_TRUE(*turnedBeforeTheTakeOver) << "the event loop did not turn until the clipboard was taken over";
    // Both were asked which formats they have, and neither answered.
    EXPECT_TRUE(waitFor(
        [&] { return silentClipboard.asked().contains("TARGETS") && silentSelection.asked().contains("TARGETS"); }));
    // Once the terminal took the text, it is on its way to `cat`, which writes it when
    // Return ends the line.
    ASSERT_TRUE(waitFor([&] { return clipboard.handOverCount() != handOversBefore; }))
        << log.lines().join(u'\n').toStdString();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const auto typed = [&] {
        QFile written(file);
        return written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll()) : QString();
    };
    EXPECT_TRUE(waitFor([&] { return typed() == text + QLatin1Char('\n'); })) << typed().toStdString();
}

// The owner sends its text at once and its HTML a byte at a time, far slower than the
// restore waits for: the text it sent comes back after the paste, the HTML is left out.
TEST_F(PasteWithSlowOwnersOnDesktopTest, TheTextOfAnOwnerThatTricklesAnotherFormatComesBackAfterThePaste)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    SelectionOwner owner(display(),
        SelectionOwner::Offer {.targets = {"TARGETS", "UTF8_STRING", "text/html"},
            .data = {{"UTF8_STRING", "what the user had copied"}, {"text/html", "<b>what the user had copied</b>"}},
            .tricklingFormat = "text/html"});
    ASSERT_TRUE(owner.owns());
    ASSERT_TRUE(waitFor([&] { return clipboard.changeCount() > 0; }));
    // While the user speaks, the text arrives and the HTML starts to trickle.
    delivery->rememberClipboard();
    ASSERT_TRUE(waitFor([&] { return owner.asked().contains("text/html"); }));

    EXPECT_FALSE(delivery->insertText(QStringLiteral("Dictated"), std::nullopt));

    ASSERT_TRUE(target->waitForFieldText(QStringLiteral("Dictated"))) << target->fieldText().toStdString();
    EXPECT_TRUE(waitFor([&] { return target->clipboardText() == QStringLiteral("what the user had copied"); }, 30s))
        << target->clipboardText().value_or(QStringLiteral("<none>")).toStdString() << "\n"
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(clipboard.contents().data(QStringLiteral("text/html")), std::nullopt);
}

}  // namespace
