/*
 * Pins how a settings store keeps typed values in a JSON file: what is written and when, what
 * becomes of files it cannot use, and what the log and the user hear of failures. A typical test
 * opens a store on the fixture's path, changes it, brings the write about, then reads the file or
 * opens a second store. Setters change memory first, so the file may be checked only after
 * synchronize, waitForWrites, the quit signal or the end of the store. Injected write calls
 * imitate a faulty disk or record threads, and injected timing holds a burst open. Log captures
 * start before the store, whose constructor already logs.
 */
#include "SettingsFileFolder.h"
#include "platform/MainThread.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "platform/scripted/InMemoryUserDefaults.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

using platform::JsonFileUserDefaults;

namespace {

using platform_test::JsonFileUserDefaultsTest;

TEST_F(JsonFileUserDefaultsTest, EveryKindSurvivesAReloadAsItsOwnKind)
{
    // The length is given because the first byte is zero, where a plain C string would end. The
    // byte 0xff never occurs in UTF-8, so this value cannot be stored as JSON text as it stands.
    const QByteArray binary("\x00\xff\x10", 3);
    {
        JsonFileUserDefaults defaults(path());
        defaults.setString("engine", "whisper");
        // This is the largest unsigned 32-bit number, above the signed limit of 2147483647, so a
        // store that squeezed it into an int would be found out.
        defaults.setInteger("keyCode", 4294967295LL);
        defaults.setBool("showInDock", false);
        defaults.setDouble("delay", 0.25);
        // JSON has one kind of number, so a whole double may look like an integer in the file and
        // must still read back as a double.
        defaults.setDouble("wholeDouble", 8.0);
        defaults.setData("profiles", QByteArray(R"([{"name":"Ünïcode"}])"));
        defaults.setData("binary", binary);
    }
    JsonFileUserDefaults reloaded(path());
    EXPECT_EQ(reloaded.string("engine"), QStringLiteral("whisper"));
    EXPECT_EQ(reloaded.integer("keyCode"), 4294967295LL);
    // Presence is checked on its own, since a false value alone would not tell a stored false from
    // a missing key.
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
    // Nesting the list gives up its original bytes: Qt sorts object keys and the store writes its
    // own spacing. This text is already compact with its keys in order, so the byte comparison at
    // the end can hold.
    const QByteArray glossary = R"([{"aliases":["cute"],"canonical":"Qt"}])";
    // The older form wraps the list as escaped text in an object whose one member is "data".
    writeFile(R"({"profiles": {"data": "[{\"name\":\"Old form\"}]"}, "appearance": "dark"})");
    {
        JsonFileUserDefaults defaults(path());
        EXPECT_EQ(defaults.data("profiles"), QByteArray(R"([{"name":"Old form"}])"));
        defaults.setData("glossary", glossary);
        // Only a list is nested. An object stays text under "data"; written nested, it could not
        // be told from a value of an unknown shape.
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
    // Three of the four values cannot be read, the object without "data" and the two nulls, which
    // gives the three log lines expected below. Each then meets a different fate: left alone, set,
    // removed.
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
        // The store does not count this key as present, yet removing it must still take the null
        // out of the file.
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
    // The values 0 to 4 overwrite each other in memory, so the single write holds just the last
    // one, 4.
    for (int i = 0; i < 5; ++i) {
        defaults.setInteger("counter", i);
    }
    defaults.setString("engine", "whisper");
    EXPECT_EQ(defaults.fileWrites(), 0) << "nothing is written before the turn ends";

    // This ends the turn, which lets the pending write start; the wait then covers the part done
    // away from the main thread.
    QCoreApplication::processEvents();
    defaults.waitForWrites();
    EXPECT_EQ(defaults.fileWrites(), 1);
    EXPECT_EQ(fileJson(), QJsonObject({{"counter", 4}, {"engine", "whisper"}}));

    defaults.setString("engine", "deepgram");
    // An explicit synchronize does not wait for the turn to end. The turn that ends afterwards
    // must notice that its changes are already on the disk, or the count would reach 3.
    defaults.synchronize();
    defaults.waitForWrites();
    EXPECT_EQ(defaults.fileWrites(), 2);
    EXPECT_EQ(fileJson().value("engine"), "deepgram");
    QCoreApplication::processEvents();
    defaults.waitForWrites();
    EXPECT_EQ(defaults.fileWrites(), 2) << "nothing is left to write at the end of the turn";
}

// A dictation's outcome is written by the turn that delivers it and by work that turn
// posts to the main thread (the last dictation's text and status): one file write.
TEST_F(JsonFileUserDefaultsTest, WorkATurnPostsToTheMainThreadIsSavedInTheSameWrite)
{
    JsonFileUserDefaults defaults(path());
    QObject receiver;
    // Posted before the first change, this runs ahead of whatever the store posts for itself,
    // while the second post comes after a change has been made. A store that wrote at its first
    // chance would save without the status and need a second write.
    platform::postToMain(&receiver, [&] { defaults.setString("text", "hello"); });
    defaults.setInteger("sessions", 1);
    platform::postToMain(&receiver, [&] { defaults.setString("status", "delivered"); });

    // Several rounds let work that was posted by posted work run too, so a late extra write would
    // still be counted.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    defaults.waitForWrites();
    EXPECT_EQ(defaults.fileWrites(), 1);
    EXPECT_EQ(fileJson(), QJsonObject({{"sessions", 1}, {"status", "delivered"}, {"text", "hello"}}));
}

TEST_F(JsonFileUserDefaultsTest, WhatIsPendingIsWrittenWhenTheStoreGoes)
{
    {
        JsonFileUserDefaults defaults(path());
        // Neither the event loop nor a wait runs before the scope ends, so the destructor alone
        // must write this.
        defaults.setString("appearance", "light");
    }
    EXPECT_EQ(JsonFileUserDefaults(path()).string("appearance"), QStringLiteral("light"));
}

TEST_F(JsonFileUserDefaultsTest, RemovingAKeyRemovesItFromTheFile)
{
    {
        JsonFileUserDefaults defaults(path());
        defaults.setString("selectedInputDeviceUID", "usb-mic");
        // An empty optional stands for removal, not for an empty text.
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
        // Synchronizing inside the loop keeps the five changes from being gathered into one write,
        // so a file left over by any of them would show.
        defaults.synchronize();
    }
    defaults.waitForWrites();
    // Hidden files are listed because the temporary names begin with a dot.
    const QStringList entries = QDir(folder.filePath("Quillorna")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(entries, QStringList {"settings.json"});
}

TEST_F(JsonFileUserDefaultsTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty)
{
    // Three kinds of damage: JSON that is cut off, valid JSON whose top level is a list instead of
    // an object, and bytes that are not UTF-8.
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
        // Each pass expects exactly one file set aside, so this one has to go before the next; the
        // settings file is removed at the end for the same fresh start.
        kept.remove();

        defaults.setString("selectedEngine", "deepgram");
        defaults.waitForWrites();
        EXPECT_EQ(JsonFileUserDefaults(path()).string("selectedEngine"), QStringLiteral("deepgram"));
        QFile::remove(path());
    }
}

TEST_F(JsonFileUserDefaultsTest, UnreadableFilesInOneSecondAreEachKept)
{
    const QList<QByteArray> damaged {"{\"first\": ", "{\"second\": ", "{\"third\": "};
    for (const QByteArray& contents : damaged) {
        // The names of files set aside carry a time stamp in whole seconds, so three in quick
        // succession compete for the same name. Making the store is enough to move the file.
        writeFile(contents);
        JsonFileUserDefaults defaults(path());
    }

    QList<QByteArray> kept;
    for (const QString& name : asideFiles()) {
        QFile file(folder.filePath("Quillorna/" + name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept.append(file.readAll());
    }
    // The files are listed by name, which need not follow the order they were made in. The
    // expected texts are already in alphabetical order: first, second, third.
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
    // The file was set aside in the constructor, before there was a handler. The store must hold
    // on to the trouble and pass it on once a handler is set.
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
        defaults.waitForWrites();
    }

    // One failure at the start and one for each of the three changes make four log lines, while
    // the handler heard of the first alone.
    EXPECT_EQ(log.linesStartingWith("[Quillorna][settings] Could not write").size(), 4);
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::cannotWrite);
    EXPECT_EQ(troubles[0].path, folder.filePath("Quillorna"));
    EXPECT_FALSE(troubles[0].reason.isEmpty());

    // Mended and broken again, it is reported again.
    blocker.remove();
    // Only the blocking file was taken away, so this write has to create the folder itself. Its
    // success ends the trouble, which makes the next failure news again.
    defaults.setInteger("counter", 3);
    defaults.waitForWrites();
    EXPECT_EQ(JsonFileUserDefaults(path()).integer("counter"), 3);
    // The settings file goes first because rmdir removes only an empty folder; the blocker can
    // then take the folder's name again.
    QFile::remove(path());
    QDir(folder.path()).rmdir("Quillorna");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    defaults.setInteger("counter", 4);
    defaults.waitForWrites();
    EXPECT_EQ(troubles.size(), 2u);
}

// A disk that takes `room` bytes in all and then reports itself full, or one that loses what
// it was given at the sync or at the close.
struct DiskFault {
    const char* name;
    // No value means a disk without a limit, while zero means one that is full from the first
    // byte.
    std::optional<size_t> room;
    // The errno that the sync reports, or 0 for a sync that works; closeError follows the same
    // rule.
    int syncError = 0;
    int closeError = 0;
};

// GoogleTest finds this by the type of its argument and names the case with it instead of dumping
// the bytes of the struct.
void PrintTo(const DiskFault& fault, std::ostream* out)
{
    *out << fault.name;
}

// Starts from the real system calls and replaces those the fault touches, so the rest of a write
// still happens on the real disk.
platform::FileWriteCalls faultyDisk(const DiskFault& fault)
{
    platform::FileWriteCalls calls = platform::FileWriteCalls::system();
    // Shared, because the callable may be copied and all copies must draw on the same remaining
    // room.
    auto room = std::make_shared<std::optional<size_t>>(fault.room);
    // The capture takes the real call before the assignment replaces it, so the wrapper does not
    // end up calling itself.
    calls.write = [room, system = calls.write](int descriptor, const char* bytes, size_t count) -> ssize_t {
        if (!*room) {
            return system(descriptor, bytes, count);
        }
        if (**room == 0) {
            errno = ENOSPC;
            return -1;
        }
        // A nearly full disk takes part of the bytes and reports a short count, not an error. With
        // 24576 bytes of room, an offer of 40000 returns 24576, and the next call fails with
        // ENOSPC.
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
            // The descriptor is really closed first, so the test leaks none; errno is set
            // afterwards because the real call may change it.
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
        // A store on the healthy disk writes the good file and is gone before the faulty one
        // opens.
        JsonFileUserDefaults good(path());
        good.setString("selectedEngine", "deepgram");
        // The 40000 letters make the file larger than the 24 KiB of room, so that disk fills in
        // the middle of a write and not between two.
        good.setString("customPresets", QString(40000, u'p'));
        good.waitForWrites();
    }
    const QByteArray before = fileContents();
    ASSERT_GT(before.size(), 40000);

    testing_support::LogCapture log;
    JsonFileUserDefaults defaults(path(), faultyDisk(GetParam()));
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });
    // Two changes make two failed writes: the log gets a line for each, the user is told once.
    for (const QString& engine : {QStringLiteral("whisper"), QStringLiteral("parakeet")}) {
        defaults.setString("selectedEngine", engine);
        defaults.waitForWrites();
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
    // A fresh store sees what the next start would find, the last value that reached the disk,
    // while the running store above goes on with the newer one.
    EXPECT_EQ(JsonFileUserDefaults(path()).string("selectedEngine"), QStringLiteral("deepgram"));
}

// Fields left out stay at 0, so each case has one fault. A network file system may report an
// exceeded quota only at the close, which is why a failing close must count as a failed write.
INSTANTIATE_TEST_SUITE_P(Faults, SettingsWriteOnAFaultyDisk,
    ::testing::Values(DiskFault {"disk full after 24 KiB", 24 * 1024}, DiskFault {"disk already full", 0},
        DiskFault {"sync fails", std::nullopt, EIO}, DiskFault {"close fails", std::nullopt, 0, EDQUOT}));

// The clean-up used to take every "settings.json." plus six characters that were not all
// lower-case letters: a person's copies, and the file of a write under way in another copy
// of the program.
TEST_F(JsonFileUserDefaultsTest, TheTemporaryFilesOfAnInterruptedWriteAreRemovedAtTheNextStart)
{
    writeFile("{\"selectedEngine\": \"deepgram\"}");
    const QDir settingsFolder(folder.filePath("Quillorna"));
    // The name of a temporary file is a dot, the settings file's name, ".quillorna-write-" and six
    // characters.
    const QString abandoned = ".settings.json.quillorna-write-Ab3xYz";
    // Near misses that must survive: copies a person might make, a name with seven characters at
    // the end instead of six, and the temporary file of another settings file.
    const QStringList kept {"settings.json", "settings.json.backup", "settings.json.unreadable-20260101-120000",
        "settings.json.bak001", "settings.json.old123", "settings.json.BACKUP", "settings.json.orig01",
        "settings.json.2024v1", "settings.json.Ab3xYz", "notes.txt.Ab3xYz", ".settings.json.quillorna-write-Ab3xYzQ",
        ".other.json.quillorna-write-Ab3xYz",
        // Of a write under way elsewhere: it is younger than a minute.
        ".settings.json.quillorna-write-0r9QkZ"};
    // Two minutes is past the one-minute age below which a temporary file counts as still being
    // written.
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-120);
    // The first name is skipped so that the good settings file is not overwritten. The two names
    // added here are the ones the start must remove.
    for (const QString& name : kept.mid(1) + QStringList {abandoned, ".settings.json.quillorna-write-Zz0Zz0"}) {
        QFile file(settingsFolder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"selectedEngine\": \"whis");
        // The bytes must be out before the time is set back, or the later write would give the
        // file a fresh time again.
        ASSERT_TRUE(file.flush());
        if (name != ".settings.json.quillorna-write-0r9QkZ") {
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    }
    // Only regular files are taken: a folder or a link of that name is no file a write left.
    ASSERT_TRUE(settingsFolder.mkdir(".settings.json.quillorna-write-Folder"));
    // The link points to an old regular file, so a check that followed it would take the link for
    // an abandoned write and remove it.
    ASSERT_TRUE(QFile::link("notes.txt.Ab3xYz", settingsFolder.filePath(".settings.json.quillorna-write-Link00")));

    // The clean-up belongs to the constructor; nothing has to be changed or written for it.
    JsonFileUserDefaults defaults(path());

    EXPECT_EQ(defaults.string("selectedEngine"), QStringLiteral("deepgram"));
    // The listing takes in hidden names, folders and links, so both a file wrongly removed and one
    // wrongly left show up.
    QStringList left = settingsFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList expected
        = kept + QStringList {".settings.json.quillorna-write-Folder", ".settings.json.quillorna-write-Link00"};
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

// A settings file in a dotfiles folder, linked from ~/.config, used to be replaced by a
// plain file at the first change: the linked copy went stale.
TEST_F(JsonFileUserDefaultsTest, ALinkedSettingsFileStaysALinkAndItsTargetIsReplaced)
{
    QDir().mkpath(folder.filePath("dotfiles"));
    QDir().mkpath(folder.filePath("Quillorna"));
    const QString target = folder.filePath("dotfiles/settings.json");
    {
        // The inner scope closes the file, so its contents are on the disk before the store reads
        // them.
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"selectedEngine\": \"deepgram\"}");
    }
    // A relative link is resolved from the folder that holds it, here Quillorna, not from the
    // working directory.
    ASSERT_TRUE(QFile::link("../dotfiles/settings.json", path()));

    JsonFileUserDefaults defaults(path());
    EXPECT_EQ(defaults.string("selectedEngine"), QStringLiteral("deepgram"));
    defaults.setString("selectedEngine", "whisper");
    defaults.waitForWrites();

    // Renaming a new file onto the link's own path would replace the link. It must still be there
    // and point to the same target, with the new value in the target.
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(QFileInfo(path()).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value("selectedEngine"), "whisper");
    EXPECT_EQ(QDir(folder.filePath("dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList {"settings.json"});
}

// What stands where the settings file should be and is no settings file: a named pipe used
// to hang the start for good, a link to an endless device to eat memory until the abort.
struct NoSettingsFile {
    const char* name;
    // Puts the obstacle at the given path; the folder above it exists by then.
    std::function<void(const QString& path)> make;
    // A part of the reason told to the user, not the whole sentence.
    const char* reason;
};

void PrintTo(const NoSettingsFile& file, std::ostream* out)
{
    *out << file.name;
}

class SettingsFileThatIsNoFile : public JsonFileUserDefaultsTest, public ::testing::WithParamInterface<NoSettingsFile>
{
};

TEST_P(SettingsFileThatIsNoFile, IsKeptAsideAndToldAndTheStoreStarts)
{
    // The folder is made here because the obstacle has to stand in place before the store first
    // looks.
    QDir().mkpath(folder.filePath("Quillorna"));
    GetParam().make(path());

    testing_support::LogCapture log;
    JsonFileUserDefaults defaults(path());
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });

    EXPECT_FALSE(defaults.contains("selectedEngine"));
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::setAside);
    EXPECT_TRUE(troubles[0].reason.contains(GetParam().reason)) << troubles[0].reason.toStdString();
    ASSERT_EQ(asideFiles().size(), 1) << "what stood there is kept";
    EXPECT_EQ(log.linesStartingWith("[Quillorna][settings] Settings file").size(), 1);

    // With the obstacle moved aside the path is free again, so an ordinary settings file can be
    // written and read there.
    defaults.setString("selectedEngine", "deepgram");
    defaults.waitForWrites();
    EXPECT_EQ(JsonFileUserDefaults(path()).string("selectedEngine"), QStringLiteral("deepgram"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SettingsFileThatIsNoFile,
    ::testing::Values(
        NoSettingsFile {"named pipe",
            [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
            "named pipe"},
        NoSettingsFile {"link to an endless device",
            [](const QString& path) { ASSERT_TRUE(QFile::link("/dev/zero", path)); }, "device"},
        NoSettingsFile {"folder", [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }, "folder"},
        NoSettingsFile {"file larger than any settings file",
            [](const QString& path) {
                // One byte above the limit is the smallest size that must be refused, so the
                // boundary itself is tested.
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // Sparse: no disk space is used.
                ASSERT_TRUE(file.resize(JsonFileUserDefaults::largestReadableFile + 1));
            },
            "larger than"}));

// A slider dragged step by step used to rewrite and sync the file at every step, on the
// main thread.
TEST_F(JsonFileUserDefaultsTest, ABurstOfChangesIsOneWriteOffTheMainThread)
{
    // The wrapped calls may run on another thread, so the list is shared with them and guarded by
    // a lock.
    auto calls = std::make_shared<std::vector<std::thread::id>>();
    auto callsLock = std::make_shared<std::mutex>();
    platform::FileWriteCalls recording = platform::FileWriteCalls::system();
    recording.write = [calls, callsLock, system = recording.write](int descriptor, const char* bytes, size_t count) {
        std::lock_guard lock(*callsLock);
        calls->push_back(std::this_thread::get_id());
        return system(descriptor, bytes, count);
    };
    recording.sync = [calls, callsLock, system = recording.sync](int descriptor) {
        std::lock_guard lock(*callsLock);
        calls->push_back(std::this_thread::get_id());
        return system(descriptor);
    };
    // A burst that no clock ends while the test runs: only the wait below writes.
    const platform::WriteTiming endless {std::chrono::hours(1), std::chrono::hours(1)};
    JsonFileUserDefaults defaults(path(), recording, endless);

    // The last step sets 40 * 0.05 = 2.0, the value the file must hold in the end.
    for (int step = 1; step <= 40; ++step) {
        defaults.setDouble("clipboardRestoreDelay", step * 0.05);
        // Each step ends a turn of the event loop, so gathering changes by turn alone would not be
        // enough here: the burst has to span turns.
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(defaults.fileWrites(), 0) << "nothing is written while the burst goes on";
    // The wait ends the burst at once and writes what is pending, without sitting out the hour.
    defaults.waitForWrites();

    EXPECT_EQ(defaults.fileWrites(), 1);
    EXPECT_DOUBLE_EQ(fileJson().value("clipboardRestoreDelay").toDouble(), 2.0);
    std::lock_guard lock(*callsLock);
    // With nothing recorded, the loop below would pass without having checked a thread.
    ASSERT_FALSE(calls->empty());
    for (const std::thread::id& thread : *calls) {
        EXPECT_NE(thread, std::this_thread::get_id()) << "the disk is written from the main thread";
    }
}

// What a burst changed last is on the disk at quit: when the event loop ends (the menu, Ctrl+C
// or a logout's SIGTERM all quit it) and when the store goes.
TEST_F(JsonFileUserDefaultsTest, TheLastBurstIsWrittenAtQuit)
{
    // With an hour on both clocks, no timer can do the write that quitting is meant to do.
    const platform::WriteTiming endless {std::chrono::hours(1), std::chrono::hours(1)};
    JsonFileUserDefaults defaults(path(), platform::FileWriteCalls::system(), endless);
    defaults.setDouble("clipboardRestoreDelay", 0.4);
    QCoreApplication::processEvents();
    ASSERT_EQ(defaults.fileWrites(), 0);

    // A direct call runs the connected slots before it returns, so the write must be finished by
    // the next line, without a wait.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(defaults.fileWrites(), 1);
    EXPECT_DOUBLE_EQ(fileJson().value("clipboardRestoreDelay").toDouble(), 0.4);

    {
        // The first store is still open on the same file but has nothing left to write, so the new
        // value comes from the end of this one.
        JsonFileUserDefaults going(path(), platform::FileWriteCalls::system(), endless);
        going.setDouble("clipboardRestoreDelay", 0.6);
        QCoreApplication::processEvents();
    }
    EXPECT_DOUBLE_EQ(fileJson().value("clipboardRestoreDelay").toDouble(), 0.6);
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
    // Numbers and booleans convert into each other when read: 2.0 as the integer 2, true as 1, and
    // 3 as true.
    EXPECT_EQ(defaults.integer("delay"), 2);
    EXPECT_DOUBLE_EQ(defaults.doubleValue("code"), 3.0);
    EXPECT_EQ(defaults.integer("flag"), 1);
    EXPECT_TRUE(defaults.boolean("code"));

    // The 64-bit range ends near 9.2e18, and C++ leaves the conversion of a larger double
    // undefined, so the store has to clamp to the nearest limit instead of casting.
    defaults.setDouble("huge", 1e30);
    defaults.setDouble("tiny", -1e30);
    EXPECT_EQ(defaults.integer("huge"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(defaults.integer("tiny"), std::numeric_limits<std::int64_t>::min());
}

// Before a list that cannot be read is replaced, the settings keep a copy of what stood
// there; the copy is a new file beside the settings file, never written over another one.
TEST_F(JsonFileUserDefaultsTest, ACopyOfAValueIsANewFileBesideTheSettingsHoldingItExactlyAsStored)
{
    // Neither a list nor an object with text under "data", so the store itself cannot read this
    // value.
    const QJsonObject object {{"Mail", QJsonObject {{"name", "Mail"}, {"rules", QJsonArray {1, 2}}}}};
    // The text is JSON that breaks off in the middle. To the store it is still readable text; only
    // whoever parses the list would fail on it. A copy must be possible in both cases.
    const QJsonObject earlierForm {{"data", R"([{"id": "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "name": )"}};
    writeFile(QJsonDocument(QJsonObject {{"profiles", object}, {"glossary", earlierForm}}).toJson());
    JsonFileUserDefaults defaults(path());
    EXPECT_TRUE(defaults.unreadableValue("profiles").has_value());
    EXPECT_FALSE(defaults.unreadableValue("glossary").has_value()) << "text is a value the store can read";
    // A link with the name a copy would take is stepped over, not followed: one for this
    // second and one for the next, so the copy meets one even when the clock moves on.
    const QString taken = folder.filePath("elsewhere");
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& stamp : {now, now.addSecs(1)}) {
        // The links point to a file that does not exist, so writing through one would create it;
        // the check near the end looks for that.
        ASSERT_TRUE(QFile::link(taken, path() + ".glossary-unreadable-" + stamp.toString("yyyyMMdd-HHmmss")));
    }

    // The same key copied twice in a row most likely falls in one second, so the second copy has
    // to find another name.
    const platform::ValueCopy first = defaults.keepCopyOfValue("profiles");
    const platform::ValueCopy second = defaults.keepCopyOfValue("profiles");
    const platform::ValueCopy glossary = defaults.keepCopyOfValue("glossary");

    for (const platform::ValueCopy& copy : {first, second, glossary}) {
        ASSERT_TRUE(copy.kept()) << copy.failure.toStdString();
        EXPECT_EQ(QFileInfo(copy.path).absolutePath(), QFileInfo(path()).absolutePath());
    }
    EXPECT_NE(first.path, second.path) << "a second copy never replaces the first";
    // A file that cannot be opened gives an empty object, so the comparison fails with a readable
    // message.
    const auto copied = [](const QString& copyPath) {
        QFile file(copyPath);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    // The copy holds the key together with its value. The extra parentheses keep the macro from
    // splitting the braces at their commas.
    EXPECT_EQ(copied(first.path), (QJsonObject {{"profiles", object}}));
    EXPECT_EQ(copied(second.path), (QJsonObject {{"profiles", object}}));
    EXPECT_EQ(copied(glossary.path), (QJsonObject {{"glossary", earlierForm}}));
    EXPECT_FALSE(QFileInfo::exists(taken)) << "nothing was written through the link";
    // Settings may be private, so neither the group nor others may read the copy.
    EXPECT_EQ(QFileInfo(first.path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(JsonFileUserDefaultsTest, ACopyThatCannotBeWrittenWholeIsReportedAndLeavesNoFile)
{
    writeFile(R"({"profiles": {"Mail": {"name": "Mail"}}})");
    // Making the store only reads, so the four bytes of room are still there for the copy, which
    // breaks off after them.
    JsonFileUserDefaults defaults(path(), faultyDisk({"full after 4 bytes", 4}));

    const platform::ValueCopy copy = defaults.keepCopyOfValue("profiles");

    EXPECT_FALSE(copy.kept());
    EXPECT_TRUE(copy.failure.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << copy.failure.toStdString();
    // The pattern needs a further dot after the name, so it matches copies and files set aside but
    // not settings.json itself.
    EXPECT_EQ(QDir(folder.filePath("Quillorna")).entryList({"settings.json.*"}, QDir::AllEntries | QDir::Hidden),
        QStringList());
}

}  // namespace
