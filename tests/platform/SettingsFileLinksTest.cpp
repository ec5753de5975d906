// A settings file that a dotfiles manager keeps elsewhere and links into ~/.config: a write
// goes where the system reads from, and leaves the file's permissions as they were.

#include "SettingsFileFolder.h"
#include "platform/linux/JsonFileUserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using platform::JsonFileUserDefaults;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void makeFile(const QString& path, const QByteArray& contents, const QDateTime& modified = {})
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
    ASSERT_TRUE(file.flush());
    if (modified.isValid()) {
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
}

// What a link says, as it stands: Qt's own reading of it takes ".." from the path as written.
QString linkText(const QString& path)
{
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return length > 0 ? QFile::decodeName(QByteArray(text, length)) : QString();
}

mode_t permissionsOf(const QString& path)
{
    struct stat status = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 0777;
}

std::vector<platform::StorageTrouble> troublesOf(JsonFileUserDefaults& defaults)
{
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });
    defaults.setTroubleHandler({});
    return troubles;
}

struct TextualPlace {
    const char* name;
    // Whether a file stands where the link's text leads when ".." is taken from the path as
    // written instead of from the real folder.
    bool decoy;
};

void PrintTo(const TextualPlace& place, std::ostream* out)
{
    *out << place.name;
}

class SettingsFileLinkedFromALinkedFolder : public ::testing::TestWithParam<TextualPlace>
{
protected:
    QTemporaryDir scratch;
};

// ~/.config is a link to disk/config, and the settings file in it the relative link
// ../../dotfiles/settings.json that dotfiles managers make: the system reads
// disk/dotfiles/settings.json. Writes used to go to ~/dotfiles/settings.json, taking ".."
// from the path as written: the next start read the old values, and where no such folder
// stood every change failed.
TEST_P(SettingsFileLinkedFromALinkedFolder, IsWrittenAndCleanedWhereTheSystemReadsIt)
{
    const QString home = scratch.filePath("home");
    const QString real = scratch.filePath("disk/dotfiles/settings.json");
    const QString decoy = home + "/dotfiles/settings.json";
    const QDateTime longAgo = QDateTime::currentDateTime().addSecs(-120);
    makeFile(real, R"({"selectedEngine": "deepgram"})");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0644), 0);
    makeFile(scratch.filePath("disk/dotfiles/.settings.json.quillorna-write-Ab3xYz"), "{", longAgo);
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("disk/config/Quillorna")));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_TRUE(QFile::link("../disk/config", home + "/.config"));
    const QString path = home + "/.config/Quillorna/settings.json";
    ASSERT_TRUE(QFile::link("../../dotfiles/settings.json", path));
    QStringList decoyFolder;
    if (GetParam().decoy) {
        makeFile(decoy, R"({"selectedEngine": "decoy"})");
        makeFile(home + "/dotfiles/.settings.json.quillorna-write-Zz9Zz9", "{", longAgo);
        decoyFolder = QDir(home + "/dotfiles").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    JsonFileUserDefaults defaults(path);
    ASSERT_EQ(defaults.string("selectedEngine"), QStringLiteral("deepgram"));
    defaults.setString("selectedEngine", "whisper");
    defaults.waitForWrites();

    EXPECT_TRUE(troublesOf(defaults).empty()) << "the write was refused";
    EXPECT_EQ(QJsonDocument::fromJson(contentsOf(real)).object().value("selectedEngine"), "whisper");
    EXPECT_EQ(linkText(path), "../../dotfiles/settings.json") << "the link stays";
    EXPECT_EQ(JsonFileUserDefaults(path).string("selectedEngine"), QStringLiteral("whisper"));
    EXPECT_EQ(
        QDir(scratch.filePath("disk/dotfiles")).entryList(QDir::Files | QDir::Hidden), QStringList {"settings.json"})
        << "the temporary file of an interrupted write is gone from beside the file";
    EXPECT_EQ(permissionsOf(real), 0644u);
    if (GetParam().decoy) {
        EXPECT_EQ(contentsOf(decoy), R"({"selectedEngine": "decoy"})");
        EXPECT_EQ(
            QDir(home + "/dotfiles").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), decoyFolder)
            << "the folder the link's text only seems to lead to is left alone";
    } else {
        EXPECT_FALSE(QFileInfo::exists(home + "/dotfiles"));
    }
}

INSTANTIATE_TEST_SUITE_P(Places, SettingsFileLinkedFromALinkedFolder,
    ::testing::Values(
        TextualPlace {"a decoy where the text leads", true}, TextualPlace {"nothing where the text leads", false}));

struct KeptPermissions {
    const char* name;
    // Makes the file the store is to write at `path`; returns where its contents are.
    std::function<QString(const QString& path)> make;
    mode_t before;
    mode_t after;
};

void PrintTo(const KeptPermissions& permissions, std::ostream* out)
{
    *out << permissions.name;
}

class SettingsFilePermissions : public platform_test::JsonFileUserDefaultsTest,
                                public ::testing::WithParamInterface<KeptPermissions>
{
};

// A write through a link used to turn a dotfiles copy that others may read (0644) into one
// only its owner may read (0600), as it did to a plain file.
TEST_P(SettingsFilePermissions, StayWhatTheyWereAcrossAWrite)
{
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Quillorna")));
    const QString written = GetParam().make(path());
    if (QFileInfo::exists(written)) {
        ASSERT_EQ(::chmod(QFile::encodeName(written).constData(), GetParam().before), 0);
    }

    JsonFileUserDefaults defaults(path());
    defaults.setString("selectedEngine", "whisper");
    defaults.waitForWrites();

    EXPECT_EQ(QJsonDocument::fromJson(contentsOf(written)).object().value("selectedEngine"), "whisper");
    EXPECT_EQ(permissionsOf(written), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsFilePermissions,
    ::testing::Values(KeptPermissions {"linked file others may read",
                          [](const QString& path) {
                              const QString target = QFileInfo(path).absolutePath() + "/../dotfiles/settings.json";
                              makeFile(target, "{}");
                              EXPECT_TRUE(QFile::link("../dotfiles/settings.json", path));
                              return target;
                          },
                          0644, 0644},
        KeptPermissions {"plain file its group may read",
            [](const QString& path) {
                makeFile(path, "{}");
                return path;
            },
            0640, 0640},
        KeptPermissions {"no file yet", [](const QString& path) { return path; }, 0, 0600}));

}  // namespace
