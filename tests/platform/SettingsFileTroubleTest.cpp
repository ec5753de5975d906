// What becomes of the settings when the system stands in the way: a good file the system
// cannot open this time stays as it is, and changes that never reached the disk are named
// in the log when the program quits.

#include "SettingsFileFolder.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "support/LogCapture.h"
#include "support/SwitchableDisk.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using platform::JsonFileUserDefaults;
using platform_test::JsonFileUserDefaultsTest;

namespace {

// Every descriptor the process may open is taken, as when it runs under a low limit
// (`prlimit --nofile=8`) or has run out, until the object goes.
class AllDescriptorsTaken
{
public:
    AllDescriptorsTaken()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        rlimit low = m_before;
        low.rlim_cur = std::min<rlim_t>(m_before.rlim_cur, 64);
        ::setrlimit(RLIMIT_NOFILE, &low);
        for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
            m_taken.push_back(descriptor);
        }
        m_allTaken = errno == EMFILE;
    }
    ~AllDescriptorsTaken()
    {
        for (const int descriptor : m_taken) {
            ::close(descriptor);
        }
        ::setrlimit(RLIMIT_NOFILE, &m_before);
    }

    bool allTaken() const { return m_allTaken; }

private:
    rlimit m_before = {};
    std::vector<int> m_taken;
    bool m_allTaken = false;
};

std::vector<platform::StorageTrouble> troublesMet(JsonFileUserDefaults& defaults)
{
    std::vector<platform::StorageTrouble> troubles;
    defaults.setTroubleHandler([&](const platform::StorageTrouble& trouble) { troubles.push_back(trouble); });
    defaults.setTroubleHandler({});
    return troubles;
}

const QString lostLine = QStringLiteral("[Quillorna][settings] Changes not written to");

// A start with no descriptor to spare used to set a good settings file aside as unreadable:
// the user met the setup of a new user, and the next start found no settings.
TEST_F(JsonFileUserDefaultsTest, AGoodFileTheSystemCannotOpenNowIsLeftAsItIsAndNotWrittenOver)
{
    writeFile(R"({"selectedEngine": "deepgram", "hasCompletedOnboarding": true})");
    const QByteArray before = fileContents();
    testing_support::LogCapture log;
    std::optional<JsonFileUserDefaults> defaults;
    {
        // UBSan checks a store's type by probing memory through a pipe, which it cannot open
        // once every descriptor is taken: a store made and told of trouble first lets it
        // answer from its cache.
        JsonFileUserDefaults checkedOnce(folder.filePath(QStringLiteral("other/settings.json")));
        checkedOnce.reportTrouble({});
        AllDescriptorsTaken taken;
        ASSERT_TRUE(taken.allTaken());
        defaults.emplace(path());
    }

    const std::vector<platform::StorageTrouble> troubles = troublesMet(*defaults);
    EXPECT_TRUE(asideFiles().isEmpty()) << "a good file was set aside";
    ASSERT_EQ(troubles.size(), 1u);
    EXPECT_EQ(troubles[0].kind, platform::StorageTrouble::Kind::leftUnread);
    EXPECT_EQ(troubles[0].path, path());
    EXPECT_TRUE(troubles[0].reason.contains("Too many open files")) << troubles[0].reason.toStdString();

    defaults->setString("selectedEngine", "whisper");
    defaults->waitForWrites();
    EXPECT_EQ(fileContents(), before) << "the file was written over with what this start knew";
    defaults.reset();
    EXPECT_EQ(log.linesStartingWith(lostLine).size(), 1);
    const JsonFileUserDefaults nextStart(path());
    EXPECT_EQ(nextStart.string("selectedEngine"), QStringLiteral("deepgram"));
    EXPECT_TRUE(nextStart.boolean("hasCompletedOnboarding"));
}

struct DiskAtQuit {
    const char* name;
    bool spaceBackBeforeQuit;
    qsizetype lostLines;
};

void PrintTo(const DiskAtQuit& disk, std::ostream* out)
{
    *out << disk.name;
}

class ChangesAtQuit : public JsonFileUserDefaultsTest, public ::testing::WithParamInterface<DiskAtQuit>
{
};

// A change made while the disk was full went at quit with no word: the log only had the
// failed write, which a later write that went through seemed to mend.
TEST_P(ChangesAtQuit, ThatNeverReachedTheDiskAreLoggedAsLostOnce)
{
    testing_support::SwitchableDisk disk;
    testing_support::LogCapture log;
    {
        JsonFileUserDefaults defaults(path(), disk.calls());
        defaults.setString("selectedEngine", "deepgram");
        defaults.waitForWrites();
        disk.setFull(true);
        defaults.setString("selectedEngine", "whisper");
        defaults.waitForWrites();
        if (GetParam().spaceBackBeforeQuit) {
            disk.setFull(false);
            defaults.setBool("keepInClipboard", true);
            defaults.waitForWrites();
        }

        ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    }

    const QStringList lost = log.linesStartingWith(lostLine);
    EXPECT_EQ(lost.size(), GetParam().lostLines) << log.lines().join('\n').toStdString();
    for (const QString& line : lost) {
        EXPECT_TRUE(line.contains(path()) && line.contains("No space left on device")) << line.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, ChangesAtQuit,
    ::testing::Values(DiskAtQuit {"still full", false, 1}, DiskAtQuit {"space back and the changes written", true, 0}));

}  // namespace
