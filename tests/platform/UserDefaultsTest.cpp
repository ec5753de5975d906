#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::JsonFileUserDefaults;

namespace {

class JsonFileUserDefaultsTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("Quillorna/settings.json")); }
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

TEST_F(JsonFileUserDefaultsTest, FileIsReadableJsonWithDataAsText)
{
    JsonFileUserDefaults defaults(path());
    defaults.setString("appearance", "dark");
    defaults.setData("glossary", QByteArray("[]"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_TRUE(contents.contains(R"("appearance": "dark")"));
    EXPECT_TRUE(contents.contains(R"("data": "[]")"));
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
    }
    const QStringList entries = QDir(folder.filePath("Quillorna")).entryList(QDir::Files);
    EXPECT_EQ(entries, QStringList {"settings.json"});
}

TEST_F(JsonFileUserDefaultsTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    for (const QByteArray& damaged :
        {QByteArray("{\"selectedEngine\": \"whis"), QByteArray("[1, 2]"), QByteArray("\xff\xfe")}) {
        QDir().mkpath(folder.filePath("Quillorna"));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();

        testing_support::LogCapture log;
        JsonFileUserDefaults defaults(path());
        EXPECT_FALSE(defaults.contains("selectedEngine"));
        ASSERT_EQ(log.linesStartingWith("[Quillorna][settings] Settings file").size(), 1) << damaged.constData();

        const QStringList aside = QDir(folder.filePath("Quillorna")).entryList({"settings.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(folder.filePath("Quillorna/" + aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damaged) << "the damaged file is kept as it was";
        kept.remove();

        defaults.setString("selectedEngine", "deepgram");
        EXPECT_EQ(JsonFileUserDefaults(path()).string("selectedEngine"), QStringLiteral("deepgram"));
        QFile::remove(path());
    }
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
