// The whole program doing real dictations: a private X11 desktop with a window of another
// program in front, a private sound server whose microphone speaks a synthesized sentence,
// no session bus and so no keyring. The shortcut is pressed as a user presses it; the text
// must arrive in the other window, and the clipboard must get back what the user had.

#include "platform/linux/JsonFileUserDefaults.h"
#include "settings/JsonList.h"
#include "settings/Profile.h"
#include "support/DesktopSession.h"
#include "support/PrivatePulseServer.h"
#include "support/QtPrinters.h"
#include "support/ServiceProcess.h"
#include "support/SpeechSamples.h"
#include "support/TargetWindow.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>

namespace {

using namespace std::chrono_literals;
using testing_support::DesktopSession;
using testing_support::PrivatePulseServer;
using testing_support::ServiceProcess;
using testing_support::TargetWindow;

const QString targetClass = QStringLiteral("QuillornaNotes");
const QString earlierClipboard = QStringLiteral("what the user copied before dictating");

// Runs the event loop until `done` answers true or the time is up. The waits are long:
// a loaded two-core machine runs the X server, the sound server, the recognizer and the
// test side by side.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(done, int(timeout.count()));
}

class SpokenDictationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* program : {"pulseaudio", "pactl", "flite", "sox"}) {
            if (!testing_support::programExists(QString::fromLatin1(program))) {
                GTEST_SKIP() << program << " is not installed";
            }
        }
        if (!session.start()) {
            if (session.isProgramMissing()) {
                GTEST_SKIP() << session.unavailableReason().toStdString();
            }
            FAIL() << session.unavailableReason().toStdString();
        }
        QString error;
        const auto speech
            = testing_support::speechAs16kMono(testing_support::spokenSentence + QStringLiteral("."), &error);
        ASSERT_TRUE(speech) << error.toStdString();
        // A speaker pauses before pressing the shortcut again; the pause also lets the
        // recognizer settle the last words.
        spokenSentence = *speech + testing_support::silence16kMono(1.5);

        // The sound server shares the desktop's private folders, and so does the program.
        pulse = std::make_unique<PrivatePulseServer>(session.environment());
        ASSERT_TRUE(pulse->start()) << pulse->errorText().toStdString();
        target = std::make_unique<TargetWindow>(session, targetClass, QStringLiteral("Meeting notes"));
        ASSERT_TRUE(target->start()) << target->errorText().toStdString();
    }

    void TearDown() override
    {
        if (program && HasFailure()) {
            std::cerr << "The program's output:\n" << program->output().toStdString() << std::endl;
        }
        program.reset();
        target.reset();
        pulse.reset();
    }

    // Settings the program finds at its first start, written as it writes them.
    void writeSettings(const QList<quillorna::Profile>& profiles)
    {
        platform::JsonFileUserDefaults defaults(session.environment().value(QStringLiteral("XDG_CONFIG_HOME"))
            + QStringLiteral("/Quillorna/settings.json"));
        defaults.setData(QStringLiteral("profiles"), quillorna::encodeJsonList(profiles));
        defaults.synchronize();
    }

    void startProgram()
    {
        program = std::make_unique<ServiceProcess>(
            QStringLiteral(QUILLORNA_APP_BINARY), QStringList {}, pulse->environment());
        ASSERT_TRUE(program->start(
            [this] { return hasLine(QStringLiteral("[Murmelink] Hotkey registered: ")); }, std::chrono::seconds(30)))
            << program->errorText().toStdString();
        ASSERT_TRUE(waitFor(
            [this] { return hasLine(QStringLiteral("[Murmelink] Model pre-loaded, ready for instant dictation")); },
            20s));
    }

    QStringList logLines() { return QString::fromUtf8(program->output()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    bool hasLine(const QString& prefix)
    {
        const QStringList lines = logLines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(prefix); });
    }

    // The first line starting with each prefix, in the order given; the prefixes that
    // are missing or out of order are named.
    QStringList missingInOrder(const QStringList& prefixes)
    {
        const QStringList lines = logLines();
        QStringList missing;
        qsizetype next = 0;
        for (const QString& prefix : prefixes) {
            const auto found = std::find_if(
                lines.begin() + next, lines.end(), [&](const QString& line) { return line.startsWith(prefix); });
            if (found == lines.end()) {
                missing.append(prefix);
            } else {
                next = found - lines.begin() + 1;
            }
        }
        return missing;
    }

    bool pressShortcut()
    {
        return session.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+shift+d")});
    }

    // What a user does: copies something, goes to the other window, presses the shortcut,
    // speaks, presses the shortcut again. Returns once the stop sequence has ended.
    void dictateIntoTarget()
    {
        ASSERT_TRUE(target->copyText(earlierClipboard));
        ASSERT_TRUE(session.run(QStringLiteral("xdotool"),
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(target->windowId())}));

        ASSERT_TRUE(pressShortcut());
        // The microphone is open once the program records from the sound server.
        ASSERT_TRUE(waitFor([this] { return pulse->hasRecordingStream(); }, 30s))
            << "nobody records from the microphone";
        // Spoken as fast as a person speaks: nothing here can tell when the recognizer has
        // caught up with audio that came faster.
        pulse->feed(PrivatePulseServer::microphone, spokenSentence, PrivatePulseServer::FeedPace::realTime);
        ASSERT_TRUE(waitFor([this] { return pulse->isFeedDone(); }, 30s)) << "the sentence was not taken";
        // The end of it may still wait in the pipe to the sound server, and a busy machine's
        // recognizer trails the sound: pause, as a person does before pressing again.
        QTest::qWait(1500);

        ASSERT_TRUE(pressShortcut());
        ASSERT_TRUE(
            waitFor([this] { return hasLine(QStringLiteral("[Murmelink][stop] T4 state reset complete")); }, 40s));
    }

    // The dictated text as the other window got it.
    QString pastedText()
    {
        waitFor([this] { return !target->fieldText().isEmpty(); }, 20s);
        return target->fieldText();
    }

    bool clipboardIsBack()
    {
        return waitFor([this] { return target->clipboardText() == earlierClipboard; }, 20s);
    }

    DesktopSession session;
    QByteArray spokenSentence;
    std::unique_ptr<PrivatePulseServer> pulse;
    std::unique_ptr<TargetWindow> target;
    std::unique_ptr<ServiceProcess> program;
};

TEST_F(SpokenDictationTest, TheSpokenSentenceIsPastedIntoTheWindowInFrontAndTheClipboardComesBack)
{
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    dictateIntoTarget();
    ASSERT_FALSE(HasFatalFailure());

    const QString pasted = pastedText();
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, pasted), 0.34) << pasted.toStdString();
    EXPECT_EQ(missingInOrder({
                  QStringLiteral("[Murmelink] Session target frozen: %1 (%1)").arg(targetClass),
                  QStringLiteral("[Quillorna][engine] profile=Default override=nil global=apple_speech "
                                 "effective=apple_speech translate=false"),
                  QStringLiteral("[Murmelink][stop] T0 awaiting engine.stopTranscription()"),
                  QStringLiteral("[Murmelink][stop] T1 engine returned (+"),
                  QStringLiteral("[Murmelink][stop] T2 entering processAndDeliver (len=%1)").arg(pasted.size()),
                  QStringLiteral("[Murmelink][deliver] attempting insertText into target=") + targetClass,
                  QStringLiteral("[Murmelink] Target activation verified in "),
                  QStringLiteral("[Murmelink][paste] posting Cmd+V (text len=%1)").arg(pasted.size()),
                  QStringLiteral("[Murmelink][deliver] .delivered — pasted into target"),
                  QStringLiteral("[Murmelink][stop] T3 processAndDeliver returned (+"),
                  QStringLiteral("[Murmelink][stop] T4 state reset complete (+"),
              }),
        QStringList {});
    EXPECT_FALSE(hasLine(QStringLiteral("[Quillorna] LLM cleanup")));
    EXPECT_TRUE(clipboardIsBack()) << target->clipboardText().value_or(QStringLiteral("<none>")).toStdString();
    EXPECT_TRUE(program->isRunning());
}

TEST_F(SpokenDictationTest, WithoutAKeyOrARelayTheProfilesLanguageModelFailsAndTheTextIsStillPasted)
{
    quillorna::Profile fallback;
    fallback.id = QUuid::createUuid();
    fallback.name = QStringLiteral("Default");
    quillorna::Profile notes;
    notes.id = QUuid::createUuid();
    notes.name = QStringLiteral("Notes");
    notes.detectionRules = {quillorna::DetectionRule {QUuid::createUuid(), targetClass, {}}};
    notes.aiPostProcessing = true;
    notes.aiPreset = quillorna::AIPreset::cleanCorrect;
    writeSettings({fallback, notes});

    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    dictateIntoTarget();
    ASSERT_FALSE(HasFatalFailure());

    const QString pasted = pastedText();
    EXPECT_LE(testing_support::wordErrorRate(testing_support::spokenSentence, pasted), 0.34) << pasted.toStdString();
    EXPECT_EQ(missingInOrder({
                  QStringLiteral("[Quillorna][engine] profile=Notes override=nil"),
                  QStringLiteral("[Murmelink][stop] T2 entering processAndDeliver"),
                  // No key can be read without a keyring, so the request takes the relay route.
                  QStringLiteral("[Quillorna] LLM cleanup: route=proxy, provider=OpenAI, model=gpt-5-mini"),
                  QStringLiteral("[Murmelink] LLM post-processing failed: "),
                  QStringLiteral("[Murmelink][deliver] attempting insertText into target=") + targetClass,
                  QStringLiteral("[Murmelink][deliver] .delivered — pasted into target"),
                  QStringLiteral("[Murmelink][stop] T4 state reset complete (+"),
              }),
        QStringList {});
    EXPECT_TRUE(clipboardIsBack());
}

}  // namespace
