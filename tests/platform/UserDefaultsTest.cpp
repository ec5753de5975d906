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
