#include "platform/MainThread.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

using platform::JsonFileUserDefaults;

namespace {

class JsonFileUserDefaultsTest : public ::testing::Test
{
protected:
    QString path() const { return folder.filePath(QStringLiteral("Quillorna/settings.json")); }

    void writeFile(const QByteArray& contents) const
    {
        QDir().mkpath(folder.filePath("Quillorna"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    QByteArray fileContents() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonObject fileJson() const { return QJsonDocument::fromJson(fileContents()).object(); }
    QStringList asideFiles() const
    {
        return QDir(folder.filePath("Quillorna")).entryList({"settings.json.unreadable-*"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir folder;
};

TEST_F(JsonFileUserDefaultsTest, EveryKindSurvivesAReloadAsItsOwnKind)
{
    const QByteArray binary("\x00\xff\x10", 3);
    {
        JsonFileUserDefaults defaults(path());
        defaults.setString("engine", "whisper");
        defaults.setInteger("keyCode", 4294967295LL);
        defaults.setBool("showInDock", false);
        defaults.setDouble("delay", 0.25);
        defaults.setDouble("wholeDouble", 8.0);
        defaults.setData("profiles", QByteArray(R"([{"name":"Ünïcode"}])"));
        defaults.setData("binary", binary);
    }
    JsonFileUserDefaults reloaded(path());
    EXPECT_EQ(reloaded.string("engine"), QStringLiteral("whisper"));
    EXPECT_EQ(reloaded.integer("keyCode"), 4294967295LL);
    EXPECT_TRUE(reloaded.contains("showInDock"));
    EXPECT_FALSE(reloaded.boolean("showInDock"));
    EXPECT_DOUBLE_EQ(reloaded.doubleValue("delay"), 0.25);
    EXPECT_DOUBLE_EQ(reloaded.doubleValue("wholeDouble"), 8.0);
    EXPECT_EQ(reloaded.data("profiles"), QByteArray(R"([{"name":"Ünïcode"}])"));
    EXPECT_EQ(reloaded.data("binary"), binary);
    // A number is never read back as text, nor text as a number.
    EXPECT_FALSE(reloaded.string("keyCode").has_value());
    EXPECT_FALSE(reloaded.data("engine").has_value());
}

TEST_F(JsonFileUserDefaultsTest, ListsAreWrittenAsNestedJsonAndTheEscapedFormStillReads)
{
    const QByteArray glossary = R"([{"aliases":["cute"],"canonical":"Qt"}])";
    writeFile(R"({"profiles": {"data": "[{\"name\":\"Old form\"}]"}, "appearance": "dark"})");
    {
        JsonFileUserDefaults defaults(path());
        EXPECT_EQ(defaults.data("profiles"), QByteArray(R"([{"name":"Old form"}])"));
        defaults.setData("glossary", glossary);
        defaults.setData("notAList", QByteArray(R"({"an": "object"})"));
        defaults.synchronize();
    }
    const QJsonObject root = fileJson();
    EXPECT_EQ(root.value("glossary"), QJsonDocument::fromJson(glossary).array());
    EXPECT_EQ(root.value("profiles"), QJsonDocument::fromJson(R"([{"name":"Old form"}])").array())
        << "the older form is rewritten nested at the next write";
    EXPECT_EQ(root.value("appearance"), "dark");
    EXPECT_EQ(root.value("notAList").toObject().value("data"), R"({"an": "object"})");
    EXPECT_EQ(JsonFileUserDefaults(path()).data("glossary"), glossary);
}

TEST_F(JsonFileUserDefaultsTest, AValueItCannotReadStaysInTheFileUntilItsKeyIsSet)
{
    writeFile(R"({"fromANewerVersion": {"shape": [1, 2]}, "nothing": null, "gone": null, "kept": "yes"})");
    testing_support::LogCapture log;
    {
        JsonFileUserDefaults defaults(path());
        EXPECT_FALSE(defaults.contains("fromANewerVersion"));
        EXPECT_FALSE(defaults.contains("nothing"));
        EXPECT_EQ(log.linesStartingWith("[Quillorna][settings] The value of").size(), 3);
        EXPECT_TRUE(log.lines().join('\n').contains("\"fromANewerVersion\""));

        defaults.setString("kept", "still");
        defaults.setBool("nothing", true);
        defaults.remove("gone");
        defaults.synchronize();
    }
    const QJsonObject root = fileJson();
    EXPECT_EQ(root.value("fromANewerVersion"), QJsonObject({{"shape", QJsonArray {1, 2}}}));
    EXPECT_EQ(root.value("nothing"), true);
    EXPECT_FALSE(root.contains("gone"));
    EXPECT_EQ(root.value("kept"), "still");
}

TEST_F(JsonFileUserDefaultsTest, WritesOfOneTurnReachTheFileTogether)
{
    JsonFileUserDefaults defaults(path());
    for (int i = 0; i < 5; ++i) {
        defaults.setInteger("counter", i);
    }
    defaults.setString("engine", "whisper");
    EXPECT_EQ(defaults.fileWrites(), 0) << "nothing is written before the turn ends";

    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.fileWrites(), 1);
    EXPECT_EQ(fileJson(), QJsonObject({{"counter", 4}, {"engine", "whisper"}}));

    defaults.setString("engine", "deepgram");
    defaults.synchronize();
    EXPECT_EQ(defaults.fileWrites(), 2) << "synchronize writes at once";
    EXPECT_EQ(fileJson().value("engine"), "deepgram");
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults.fileWrites(), 2) << "and nothing is left to write at the end of the turn";
}

// A dictation's outcome is written by the turn that delivers it and by work that turn
// posts to the main thread (the last dictation's text and status): one file write.
TEST_F(JsonFileUserDefaultsTest, WorkATurnPostsToTheMainThreadIsSavedInTheSameWrite)
{
    JsonFileUserDefaults defaults(path());
    QObject receiver;
    platform::postToMain(&receiver, [&] { defaults.setString("text", "hello"); });
    defaults.setInteger("sessions", 1);
    platform::postToMain(&receiver, [&] { defaults.setString("status", "delivered"); });

    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(defaults.fileWrites(), 1);
    EXPECT_EQ(fileJson(), QJsonObject({{"sessions", 1}, {"status", "delivered"}, {"text", "hello"}}));
}

TEST_F(JsonFileUserDefaultsTest, WhatIsPendingIsWrittenWhenTheStoreGoes)
{
    {
        JsonFileUserDefaults defaults(path());
        defaults.setString("appearance", "light");
    }
    EXPECT_EQ(JsonFileUserDefaults(path()).string("appearance"), QStringLiteral("light"));
}

TEST_F(JsonFileUserDefaultsTest, RemovingAKeyRemovesItFromTheFile)
{
    {
        JsonFileUserDefaults defaults(path());
        defaults.setString("selectedInputDeviceUID", "usb-mic");
        defaults.setOptionalString("selectedInputDeviceUID", std::nullopt);
    }
    JsonFileUserDefaults reloaded(path());
    EXPECT_FALSE(reloaded.contains("selectedInputDeviceUID"));
}

TEST_F(JsonFileUserDefaultsTest, WritesLeaveNoTemporaryFilesBehind)
{
    JsonFileUserDefaults defaults(path());
    for (int i = 0; i < 5; ++i) {
        defaults.setInteger("counter", i);
        defaults.synchronize();
    }
    const QStringList entries = QDir(folder.filePath("Quillorna")).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList {"settings.json"});
}

TEST_F(JsonFileUserDefaultsTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    for (const QByteArray& damaged :
        {QByteArray("{\"selectedEngine\": \"whis"), QByteArray("[1, 2]"), QByteArray("\xff\xfe")}) {
        writeFile(damaged);

        testing_support::LogCapture log;
        JsonFileUserDefaults defaults(path());
        EXPECT_FALSE(defaults.contains("selectedEngine"));
        ASSERT_EQ(log.linesStartingWith("[Quillorna][settings] Settings file").size(), 1) << damaged.constData();

        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        QFile kept(folder.filePath("Quillorna/" + aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damaged) << "the damaged file is kept as it was";
        kept.remove();

        defaults.setString("selectedEngine", "deepgram");
        defaults.synchronize();
        EXPECT_EQ(JsonFileUserDefaults(path()).string("selectedEngine"), QStringLiteral("deepgram"));
        QFile::remove(path());
    }
}

TEST_F(JsonFileUserDefaultsTest, UnreadableFilesInOneSecondAreEachKept)
{
    const QList<QByteArray> damaged {"{\"first\": ", "{\"second\": ", "{\"third\": "};
    for (const QByteArray& contents : damaged) {
        writeFile(contents);
        JsonFileUserDefaults defaults(path());
    }

    QList<QByteArray> kept;
    for (const QString& name : asideFiles()) {
        QFile file(folder.filePath("Quillorna/" + name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept.append(file.readAll());
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, damaged);
}

// The user used to hear of neither: a file set aside started setup as for a new user, and
// changes in a folder that cannot be written were lost at the next start, with only a log
// line each.
TEST_F(JsonFileUserDefaultsTest, AFileSetAsideIsReportedWithWhereItWasKept)
{
    writeFile("{\"selectedEngine\": \"whis");
    JsonFileUserDefaults defaults(path());
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });

    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::setAside);
    ASSERT_EQ(asideFiles().size(), 1);
    EXPECT_EQ(troubles[0].path, folder.filePath("Quillorna/" + asideFiles().first()));
    EXPECT_FALSE(troubles[0].reason.isEmpty());
}

TEST_F(JsonFileUserDefaultsTest, AFolderThatCannotBeWrittenIsReportedOnceWithTheFolder)
{
    // What stands where the folder should be is a file: nothing can be written below it,
    // whoever runs the test.
    QFile blocker(folder.filePath("Quillorna"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    testing_support::LogCapture log;
    JsonFileUserDefaults defaults(path());
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });
    // Known before anything is written: the setup may be the first change.
    EXPECT_EQ(troubles.size(), 1u);

    for (int i = 0; i < 3; ++i) {
        defaults.setInteger("counter", i);
        defaults.synchronize();
    }

    EXPECT_EQ(log.linesStartingWith("[Quillorna][settings] Could not write").size(), 4);
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::cannotWrite);
    EXPECT_EQ(troubles[0].path, folder.filePath("Quillorna"));
    EXPECT_FALSE(troubles[0].reason.isEmpty());

    // Mended and broken again, it is reported again.
    blocker.remove();
    defaults.setInteger("counter", 3);
    defaults.synchronize();
    EXPECT_EQ(JsonFileUserDefaults(path()).integer("counter"), 3);
    QFile::remove(path());
    QDir(folder.path()).rmdir("Quillorna");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    defaults.setInteger("counter", 4);
    defaults.synchronize();
    EXPECT_EQ(troubles.size(), 2u);
}

// A disk that takes `room` bytes in all and then reports itself full, or one that loses what
// it was given at the sync or at the close.
struct DiskFault {
    const char* name;
    std::optional<size_t> room;
    int syncError = 0;
    int closeError = 0;
};

void PrintTo(const DiskFault& fault, std::ostream* out)
{
    *out << fault.name;
}

platform::FileWriteCalls faultyDisk(const DiskFault& fault)
{
    platform::FileWriteCalls calls = platform::FileWriteCalls::system();
    auto room = std::make_shared<std::optional<size_t>>(fault.room);
    calls.write = [room, system = calls.write](int descriptor, const char* bytes, size_t count) -> ssize_t {
        if (!*room) {
            return system(descriptor, bytes, count);
        }
        if (**room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const size_t taken = std::min(count, **room);
        **room -= taken;
        return system(descriptor, bytes, taken);
    };
    if (fault.syncError != 0) {
        calls.sync = [error = fault.syncError](int) {
            errno = error;
            return -1;
        };
    }
    if (fault.closeError != 0) {
        calls.close = [error = fault.closeError, system = calls.close](int descriptor) {
            system(descriptor);
            errno = error;
            return -1;
        };
    }
    return calls;
}

class SettingsWriteOnAFaultyDisk : public JsonFileUserDefaultsTest, public ::testing::WithParamInterface<DiskFault>
{
};

// A short write used to be renamed over the good file: the next start found it cut off,
// set it aside and started as for a new user.
TEST_P(SettingsWriteOnAFaultyDisk, LeavesTheFileAsItWasAndSaysSoOnce)
{
    {
        JsonFileUserDefaults good(path());
        good.setString("selectedEngine", "deepgram");
        good.setString("customPresets", QString(40000, u'p'));
        good.synchronize();
    }
    const QByteArray before = fileContents();
    ASSERT_GT(before.size(), 40000);

    testing_support::LogCapture log;
    JsonFileUserDefaults defaults(path(), faultyDisk(GetParam()));
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });
    for (const QString& engine : {QStringLiteral("whisper"), QStringLiteral("parakeet")}) {
        defaults.setString("selectedEngine", engine);
        defaults.synchronize();
    }

    EXPECT_EQ(fileContents(), before) << "the file on the disk is byte for byte what it was";
    EXPECT_EQ(QDir(folder.filePath("Quillorna")).entryList(QDir::Files | QDir::Hidden), QStringList {"settings.json"})
        << "no temporary file is left behind";
    EXPECT_EQ(log.linesStartingWith("[Quillorna][settings] Could not write").size(), 2);
    ASSERT_EQ(troubles.size(), 1u) << "the user hears of it once";
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::cannotWrite);
    EXPECT_EQ(troubles[0].path, folder.filePath("Quillorna"));
    EXPECT_FALSE(troubles[0].reason.isEmpty());
    EXPECT_EQ(defaults.string("selectedEngine"), QStringLiteral("parakeet")) << "the change lives on in memory";
    EXPECT_EQ(JsonFileUserDefaults(path()).string("selectedEngine"), QStringLiteral("deepgram"));
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsWriteOnAFaultyDisk,
    ::testing::Values(DiskFault {"disk full after 24 KiB", 24 * 1024}, DiskFault {"disk already full", 0},
        DiskFault {"sync fails", std::nullopt, EIO}, DiskFault {"close fails", std::nullopt, 0, EDQUOT}));

TEST_F(JsonFileUserDefaultsTest, TheTemporaryFilesOfAnInterruptedWriteAreRemovedAtTheNextStart)
{
    writeFile("{\"selectedEngine\": \"deepgram\"}");
    const QDir settingsFolder(folder.filePath("Quillorna"));
    const QStringList kept {"settings.json", "settings.json.backup", "settings.json.unreadable-20260101-120000",
        "settings.json.Ab3xYzQ", "notes.txt.Ab3xYz"};
    for (const QString& name : kept.mid(1) + QStringList {"settings.json.Ab3xYz", "settings.json.0r9QkZ"}) {
        QFile file(settingsFolder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"selectedEngine\": \"whis");
    }

    JsonFileUserDefaults defaults(path());

    EXPECT_EQ(defaults.string("selectedEngine"), QStringLiteral("deepgram"));
    QStringList left = settingsFolder.entryList(QDir::Files | QDir::Hidden);
    QStringList expected = kept;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST(UserDefaultsReads, MissingKeysAndOtherKindsReadAsEmptyValues)
{
    platform::InMemoryUserDefaults defaults;
    EXPECT_EQ(defaults.integer("missing"), 0);
    EXPECT_FALSE(defaults.boolean("missing"));
    EXPECT_EQ(defaults.doubleValue("missing"), 0.0);
    EXPECT_FALSE(defaults.string("missing").has_value());
    EXPECT_FALSE(defaults.data("missing").has_value());

    defaults.setDouble("delay", 2.0);
    defaults.setInteger("code", 3);
    defaults.setBool("flag", true);
    EXPECT_EQ(defaults.integer("delay"), 2);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("code"), 3.0);
    EXPECT_EQ(defaults.integer("flag"), 1);
    EXPECT_TRUE(defaults.boolean("code"));

    defaults.setDouble("huge", 1e30);
    defaults.setDouble("tiny", -1e30);
    EXPECT_EQ(defaults.integer("huge"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(defaults.integer("tiny"), std::numeric_limits<std::int64_t>::min());
}

}  // namespace
