#include "DesktopFixture.h"

#include "platform/linux/QtClipboard.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/XTestKeySynthesizer.h"

#include <QFile>
#include <QProcess>

#include <chrono>

namespace {

using testing_support::DesktopTest;

class XTestKeySynthesizerTest : public DesktopTest
{
protected:
    // How often the calling thread has gone to sleep so far.
    static qint64 voluntaryContextSwitchesOfThisThread()
    {
        QFile status(QStringLiteral("/proc/thread-self/status"));
        if (!status.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray field("voluntary_ctxt_switches:");
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith(field)) {
                return line.mid(field.size()).trimmed().toLongLong();
            }
        }
        return -1;
    }

    testing_support::LogCapture log;
};

TEST_F(XTestKeySynthesizerTest, PastesIntoTheWindowInFrontEvenWhileTheUserStillHoldsShift)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("pasted"));
    platform::x11::XTestKeySynthesizer keys(*connection);
    ASSERT_TRUE(keys.canSynthesize());

    // Shift still down from the shortcut would make the paste Control+Shift+V.
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
    ASSERT_TRUE(keys.preparePasteShortcut(platform::PasteKeys::controlV));
    keys.postPasteShortcut();

    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("pasted"))) << target->fieldText().toStdString();
    xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
}

TEST_F(XTestKeySynthesizerTest, PastesIntoTheWindowInFrontOnceTheUserLetsGoOfTheShortcut)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::QtClipboard clipboard;
    clipboard.setText(QStringLiteral("pasted"));
    // Longer than any hold here, however slow the machine: the release ends the wait.
    platform::x11::XTestKeySynthesizer keys(*connection, std::chrono::seconds(60));
    platform::x11::X11GlobalKeyboard keyboard(*connection);
    bool shortcutPressed = false;
    constexpr std::uint32_t keyD = 2;
    constexpr std::uint32_t controlShift = 0x1200;
    ASSERT_EQ(keyboard.grabCombination(keyD, controlShift,
                  [&](platform::KeyTransition transition) {
                      shortcutPressed = shortcutPressed || transition == platform::KeyTransition::pressed;
                  }),
        std::nullopt);

    // The user presses the shortcut that ends the dictation and holds it a while. While
    // its key is down the X server sends every key to the program that grabbed it.
    QProcess user;
    user.setProcessEnvironment(session->environment());
    user.start(QStringLiteral("xdotool"),
        {QStringLiteral("keydown"), QStringLiteral("ctrl+shift+d"), QStringLiteral("sleep"), QStringLiteral("1.5"),
            QStringLiteral("keyup"), QStringLiteral("ctrl+shift+d")});
    ASSERT_TRUE(waitFor([&] { return shortcutPressed; }));
    ASSERT_TRUE(keys.preparePasteShortcut(platform::PasteKeys::controlV));
    const qint64 wakeUpsBefore = voluntaryContextSwitchesOfThisThread();
    keys.postPasteShortcut();
    const qint64 wakeUps = voluntaryContextSwitchesOfThisThread() - wakeUpsBefore;

    // The wait ended on the release of the shortcut's key, and slept until then: a look at
    // the keyboard every few milliseconds would have woken the thread a hundred times.
    EXPECT_FALSE(platform::x11::KeyReleaseWait::heldKeys(connection->connection()).otherKeyDown);
    EXPECT_TRUE(log.linesStartingWith(QStringLiteral("[Quillorna][paste]")).isEmpty())
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(wakeUps, 50);
    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("pasted"))) << target->fieldText().toStdString();
    EXPECT_TRUE(waitFor([&] { return user.state() == QProcess::NotRunning; }));
}

}  // namespace
