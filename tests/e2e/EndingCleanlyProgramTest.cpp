// What the program leaves behind and how it ends: the folders of model downloads an earlier
// run did not finish go at the start, and a termination (a logout) in the middle of a
// dictation ends it normally while its worker threads are still busy.

#include "ProgramOnDesktop.h"
#include "platform/modelhub/StagingFolders.h"
#include "support/AgedFiles.h"
#include "support/PrivatePulseServer.h"
#include "support/SelectionOwner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace e2e_test {
namespace {

using testing_support::PrivatePulseServer;
using testing_support::SelectionOwner;

using EndingCleanlyProgramTest = ProgramOnDesktopTest;

TEST_F(EndingCleanlyProgramTest, TheStagingFoldersOfDownloadsAnEarlierRunLeftAreGoneAfterTheStart)
{
    QTemporaryDir dataHome;
    ASSERT_TRUE(dataHome.isValid());
    const QString models = dataHome.path() + QStringLiteral("/Quillorna/models/quillorna");
    const QStringList abandoned {
        models + QStringLiteral("/whisper-models/.openai_whisper-base.quillorna-download-Ab12Cd"),
        models + QStringLiteral("/parakeet-models/.parakeet-tdt-0.6b-v3-coreml.quillorna-download-XyZ123")};
    // Another copy of the program (another machine on the same network home) writes to its
    // download's folder now; the others are the user's own.
    const QString underWay = models + QStringLiteral("/whisper-models/.openai_whisper-small.quillorna-download-Qq11Ww");
    const QStringList kept {models + QStringLiteral("/whisper-models/openai_whisper-tiny/MelSpectrogram.mlmodelc"),
        models + QStringLiteral("/whisper-models/.download-notes"),
        models + QStringLiteral("/whisper-models/.download-my-backup"), underWay};
    for (const QString& folder : abandoned + kept) {
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/model")));
        QFile weights(folder + QStringLiteral("/model/weights.bin"));
        ASSERT_TRUE(weights.open(QIODevice::WriteOnly));
        ASSERT_EQ(weights.write(QByteArray(64 * 1024, 'w')), 64 * 1024);
        weights.close();
        if (folder != underWay) {
            ASSERT_TRUE(testing_support::ageTree(folder, platform::staging::abandonedAfter + 1min));
        }
    }
    writeReturningUser();
    QProcessEnvironment environment = session.environment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());

    ServiceProcess& program = startProgram(environment);

    for (const QString& folder : abandoned) {
        EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(folder); })) << folder.toStdString();
    }
    for (const QString& folder : kept) {
        EXPECT_TRUE(QFileInfo::exists(folder)) << folder.toStdString();
    }
    EXPECT_TRUE(program.isRunning());
}

// While the user speaks, the recognizer decodes on a thread of its own and what the
// clipboard held is read on another, here from an owner that never answers. A termination
// then still ends the program normally, with no crash or abort on its way out.
TEST_F(EndingCleanlyProgramTest, TerminationDuringADictationWhileASilentOwnerHoldsTheClipboardReadEndsNormally)
{
    if (!testing_support::programExists(QStringLiteral("pulseaudio"))) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    PrivatePulseServer pulse(session.environment());
    ASSERT_TRUE(pulse.start()) << pulse.errorText().toStdString();
    SelectionOwner silentOwner(session.display().toLocal8Bit(), SelectionOwner::Offer {.silent = true});
    ASSERT_TRUE(silentOwner.owns());
    writeReturningUser();
    ServiceProcess& program = startProgram(pulse.environment());
    ASSERT_TRUE(waitForOutput(program, QStringLiteral("[Murmelink] Model pre-loaded, ready for instant dictation")));

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+d")}));
    ASSERT_TRUE(waitFor([&] { return pulse.hasRecordingStream(); }, 30s)) << "nobody records from the microphone";
    ASSERT_TRUE(waitFor([&] { return silentOwner.asked().contains("TARGETS"); }))
        << "the clipboard was not read while the user spoke";
    program.process().terminate();

    EXPECT_EQ(exitCodeOf(program), std::optional<int>(0));
    const QString output = QString::fromUtf8(program.output());
    for (const char* crash : {"terminate called", "Aborted", "Segmentation fault", "core dumped",
             "QThread: Destroyed while thread", "QWaitCondition", "pure virtual"}) {
        EXPECT_FALSE(output.contains(QString::fromLatin1(crash))) << crash << " in:\n" << output.toStdString();
    }
}

}  // namespace
}  // namespace e2e_test
