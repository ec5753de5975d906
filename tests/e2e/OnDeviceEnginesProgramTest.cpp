// The program with an on-device engine chosen that this build cannot run: neither the launch
// nor the shortcut asks the model hub for anything, and the shortcut opens no microphone.

#include "ProgramOnDesktop.h"
#include "support/FakeModelHub.h"
#include "support/LocalHttpServer.h"
#include "support/PrivatePulseServer.h"

#include <QDir>
#include <QTemporaryDir>

namespace e2e_test {
namespace {

using testing_support::FakeModelHub;
using testing_support::PrivatePulseServer;

using OnDeviceEnginesProgramTest = ProgramOnDesktopTest;

TEST_F(OnDeviceEnginesProgramTest, NoEngineThatCannotTranscribeDownloadsOrListens)
{
    testing_support::LocalHttpServer hub;
    ASSERT_TRUE(hub.listen());
    FakeModelHub models(hub);
    // The hub has a whole model to give, so a download that was tried would find something to
    // fetch.
    models.serveModel("openai_whisper-base", FakeModelHub::smallModel());
    PrivatePulseServer pulse(session.environment());
    ASSERT_TRUE(pulse.start()) << pulse.errorText().toStdString();

    struct Engine {
        const char* stored;
        const char* reasonStart;
    };
    for (const Engine engine : {Engine {"whisper", "Whisper transcription does not run on Linux in this build"},
             Engine {"parakeet", "Parakeet transcription does not run on Linux in this build"},
             Engine {"parakeet_realtime", "Parakeet transcription does not run on Linux in this build"}}) {
        SCOPED_TRACE(engine.stored);
        // A fresh data folder for each engine, so that the check for leftover models speaks of
        // this round alone. The hub is shared: its request count runs on over all three.
        QTemporaryDir dataHome;
        ASSERT_TRUE(dataHome.isValid());
        writeReturningUser();
        platform::JsonFileUserDefaults defaults = settingsFile();
        defaults.setString(QStringLiteral("selectedEngine"), QString::fromLatin1(engine.stored));
        // The program is another process and reads the file, so the choice has to be on the disk
        // before it starts.
        defaults.waitForWrites();
        // Built on the sound server's environment: only a program that records there could show up
        // in hasRecordingStream().
        QProcessEnvironment environment = pulse.environment();
        environment.insert(QStringLiteral("QUILLORNA_MODEL_HUB_URL"), hub.baseUrl().toString());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());

        ServiceProcess& program = startProgram(environment);
        ASSERT_TRUE(waitForOutput(
            program, QStringLiteral("[Murmelink] Pre-load failed (will load on first use): ") + engine.reasonStart));

        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+d")}));
        // The closing space tells the engines apart: "effective=parakeet " does not match
        // "effective=parakeet_realtime". The line also proves that the shortcut arrived, without
        // which a closed microphone would mean nothing.
        ASSERT_TRUE(waitForOutput(program, QStringLiteral("effective=%1 ").arg(engine.stored)));
        // Given a second to open one, the microphone stays closed.
        EXPECT_FALSE(waitFor([&] { return pulse.hasRecordingStream(); }, 1s));
        EXPECT_TRUE(program.isRunning());
        EXPECT_EQ(hub.requests().size(), 0u) << "nothing was asked of the model hub";
        // Hidden entries count too, as a download's staging folder starts with a dot. A folder
        // that was not created passes as empty.
        EXPECT_TRUE(QDir(dataHome.path() + QStringLiteral("/Quillorna/models"))
                        .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // Ends this copy before its data folder goes; left running, it would answer the next
        // round's launch in place of a new one.
        programs.clear();
    }
}

}  // namespace
}  // namespace e2e_test
