// The setup window in the whole program on a private desktop: a new user meets it in
// front, three Returns with the built-in engine finish it, and closing it instead leaves
// the user new for the next start. A settings file that cannot be read, entries of it that
// cannot be read, or a folder that cannot be written, is told in a window of its own beside it.

#include "ProgramOnDesktop.h"
#include "support/LocalHttpServer.h"
#include "support/Screenshots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>

#include <sys/stat.h>

namespace e2e_test {
namespace {

using testing_support::LocalHttpServer;
using testing_support::saveScreenshot;

const QString wizardTitle = QStringLiteral("Set up Quillorna");

class OnboardingProgramTest : public ProgramOnDesktopTest
{
protected:
    void SetUp() override
    {
        ProgramOnDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(appcast.listen());
        appcast.serve("/appcast.xml", {404, {}, {}, std::nullopt});
        QObject::connect(&appcast, &LocalHttpServer::requestReceived,
            [this](const QString&) { checkTimes.push_back(sinceFinish.isValid() ? sinceFinish.elapsed() : -1); });
    }

    // The program with its update checks going to this test's server.
    ServiceProcess& start()
    {
        QProcessEnvironment environment = session.environment();
        environment.insert(QStringLiteral("QUILLORNA_APPCAST_URL"), appcast.baseUrl().toString() + "/appcast.xml");
        return startProgram(environment);
    }

    bool wizardIsVisible() { return windowIsVisible(wizardTitle); }

    QString settingsFolder() const
    {
        return session.environment().value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Quillorna");
    }

    void pressReturn()
    {
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        // Each step is drawn on the program's next turn.
        QTest::qWait(700);
    }

    void screenshot(const QString& name)
    {
        EXPECT_TRUE(saveScreenshot(QPixmap::fromImage(session.grabScreen()), name));
    }

    LocalHttpServer appcast;
    QElapsedTimer sinceFinish;
    std::vector<qint64> checkTimes;
};

TEST_F(OnboardingProgramTest, ANewUserFinishesWithThreeReturnsAndGetsTheSettingsAndOneUpdateCheck)
{
    ServiceProcess& program = start();
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(wizardTitle); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();
    QTest::qWait(300);
    screenshot(QStringLiteral("onboarding-program-new-user"));

    // The built-in engine: to the shortcut step, to the ready step, and "Done".
    pressReturn();
    pressReturn();
    screenshot(QStringLiteral("onboarding-program-ready-step"));
    sinceFinish.start();
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));

    ASSERT_TRUE(waitFor([&] { return activeWindowIs(settingsWindowTitle); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();
    EXPECT_FALSE(wizardIsVisible());
    // The finish and the news seen are saved on the program's next turns, each write whole.
    EXPECT_TRUE(waitFor([&] { return settingsFile().string(QStringLiteral("lastSeenMajorVersion")).has_value(); }));
    platform::JsonFileUserDefaults written = settingsFile();
    EXPECT_EQ(written.string(QStringLiteral("selectedEngine")), std::optional<QString>("apple_speech"));
    EXPECT_TRUE(written.boolean(QStringLiteral("hasCompletedOnboarding")));
    EXPECT_EQ(written.string(QStringLiteral("lastSeenMajorVersion")), std::optional<QString>("3.15.0"));

    // One background check, 1.5 s after the finish (a loaded machine may add to that, so
    // only the lower bound is firm here); none before it.
    ASSERT_TRUE(waitFor([&] { return !checkTimes.empty(); })) << "no update check";
    EXPECT_GE(checkTimes.front(), 1500) << "the check came too early";
    QTest::qWait(2000);
    EXPECT_EQ(checkTimes.size(), 1u);

    // The what's-new sheet, which would have come 0.3 s after the window, did not.
    EXPECT_TRUE(activeWindowIs(settingsWindowTitle));
    screenshot(QStringLiteral("onboarding-program-finished"));
    EXPECT_TRUE(program.isRunning());
}

TEST_F(OnboardingProgramTest, ClosingTheWizardLeavesTheUserNewAndTheNextStartShowsItAgain)
{
    start();
    ASSERT_TRUE(waitFor([&] { return activeWindowIs(wizardTitle); }));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")}));
    ASSERT_TRUE(waitFor([&] { return !wizardIsVisible(); }));
    ASSERT_TRUE(programs.back()->isRunning()) << "closing the window does not quit";

    // Another launch of the program now brings the settings window, not the wizard, with
    // this version's news on top: the user has not seen them.
    ServiceProcess& second = startProgram(false);
    EXPECT_EQ(exitCodeOf(second), std::optional<int>(0));
    EXPECT_TRUE(waitFor([&] { return settingsWindowShowsWhatsNew(); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();
    EXPECT_FALSE(wizardIsVisible());
    EXPECT_FALSE(settingsFile().boolean(QStringLiteral("hasCompletedOnboarding")));
    QTest::qWait(2000);
    EXPECT_TRUE(checkTimes.empty()) << "no update check while the setup is not done";

    programs.clear();
    start();
    EXPECT_TRUE(waitFor([&] { return activeWindowIs(wizardTitle); }))
        << "active: " << session.activeWindowTitle().value_or(QStringLiteral("none")).toStdString();
}

// The user used to hear of neither but in the log: the set-aside file made them a new user
// without a word, and every change in an unwritable folder was lost at the next start.
TEST_F(OnboardingProgramTest, AnUnreadableSettingsFileIsSetAsideAndTheUserIsToldWhere)
{
    ASSERT_TRUE(QDir().mkpath(settingsFolder()));
    const QByteArray damaged = "{\"selectedEngine\": \"deepg";
    {
        QFile file(settingsFolder() + QStringLiteral("/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    start();
    EXPECT_TRUE(waitFor([&] { return windowIsVisible(QStringLiteral("Settings Set Aside")); }));
    EXPECT_TRUE(waitFor([&] { return wizardIsVisible(); }));
    QTest::qWait(500);
    screenshot(QStringLiteral("settings-set-aside-notice"));

    const QStringList aside
        = QDir(settingsFolder()).entryList({QStringLiteral("settings.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile kept(settingsFolder() + QLatin1Char('/') + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

TEST_F(OnboardingProgramTest, ASettingsFolderThatCannotBeWrittenIsToldWithTheFolder)
{
    // A file where the folder should be: nothing can be written below it, whoever runs the
    // test.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFolder()).absolutePath()));
    {
        QFile blocker(settingsFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    start();
    EXPECT_TRUE(waitFor([&] { return windowIsVisible(QStringLiteral("Settings Cannot Be Saved")); }));
    // The setup window follows the keyring's first answer, which may come after the notice.
    EXPECT_TRUE(waitFor([&] { return wizardIsVisible(); }));
    QTest::qWait(500);
    screenshot(QStringLiteral("settings-cannot-be-saved-notice"));
}

// A vocabulary entry whose aliases were a text used to empty the whole vocabulary without a
// word; a settings file that was a named pipe kept the program from ever starting.
TEST_F(OnboardingProgramTest, AnUnreadableVocabularyEntryIsToldAndKept)
{
    const QJsonObject damaged {
        {"id", "7C9E6679-7425-40DE-944B-E07FC1F90AE7"}, {"canonical", "Postgres"}, {"aliases", "postgres"}};
    for (const QString& appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(appearance.toStdString());
        writeReturningUser();
        {
            platform::JsonFileUserDefaults defaults = settingsFile();
            defaults.setData(QStringLiteral("glossary"), QJsonDocument(QJsonArray {damaged}).toJson());
            defaults.setString(QStringLiteral("appearance"), appearance);
        }
        start();
        EXPECT_TRUE(waitFor([&] { return windowIsVisible(QStringLiteral("Some Settings Could Not Be Read")); }));
        QTest::qWait(500);
        screenshot(QStringLiteral("settings-entries-unreadable-notice-") + appearance);
        programs.clear();
        const QJsonArray stored
            = QJsonDocument::fromJson(settingsFile().data(QStringLiteral("glossary")).value_or(QByteArray())).array();
        EXPECT_EQ(stored, QJsonArray {damaged});
    }
}

TEST_F(OnboardingProgramTest, ASettingsFileThatIsANamedPipeIsSetAsideAndTheProgramStarts)
{
    ASSERT_TRUE(QDir().mkpath(settingsFolder()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settingsFolder() + QStringLiteral("/settings.json")).constData(), 0600), 0);
    start();
    EXPECT_TRUE(waitFor([&] { return windowIsVisible(QStringLiteral("Settings Set Aside")); }));
    EXPECT_TRUE(waitFor([&] { return wizardIsVisible(); }));
}

}  // namespace
}  // namespace e2e_test
