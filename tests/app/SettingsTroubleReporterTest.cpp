// The notices of trouble with the settings file, fed by the settings store itself on a disk
// that fills up, gets space back and fills up again.

#include "app/SettingsTroubleReporter.h"
#include "platform/linux/JsonFileUserDefaults.h"
#include "support/SwitchableDisk.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace app_test {
namespace {

// The store meets trouble on its writer's thread; the program hands it to the main thread
// before the reporter sees it, as this does.
class TroubleOnTheMainThread
{
public:
    explicit TroubleOnTheMainThread(platform::UserDefaults& defaults)
        : m_defaults(defaults)
    {
        m_defaults.setTroubleHandler([this](const platform::StorageTrouble& trouble) {
            std::lock_guard lock(m_mutex);
            m_met.push_back(trouble);
        });
    }
    ~TroubleOnTheMainThread() { m_defaults.setTroubleHandler({}); }

    void handTo(quillorna::SettingsTroubleReporter& reporter)
    {
        std::vector<platform::StorageTrouble> met;
        {
            std::lock_guard lock(m_mutex);
            met.swap(m_met);
        }
        for (const platform::StorageTrouble& trouble : met) {
            reporter.report(trouble, nullptr);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    platform::UserDefaults& m_defaults;
    std::mutex m_mutex;
    std::vector<platform::StorageTrouble> m_met;
};

std::vector<QMessageBox*> visibleNotices(const quillorna::SettingsTroubleReporter& reporter)
{
    std::vector<QMessageBox*> visible;
    for (QWidget* notice : reporter.openNotices()) {
        if (notice->isVisible()) {
            visible.push_back(qobject_cast<QMessageBox*>(notice));
        }
    }
    return visible;
}

// Disk full, space back (saved), disk full again: the second time a change gave a log line
// only, and quitting lost it unawares.
TEST(SettingsTroubleReporterTest, EachSpellOfAFullDiskIsToldOnce)
{
    QTemporaryDir folder;
    testing_support::SwitchableDisk disk;
    platform::JsonFileUserDefaults defaults(folder.filePath("settings.json"), disk.calls());
    TroubleOnTheMainThread trouble(defaults);
    quillorna::SettingsTroubleReporter reporter([](QWidget& notice) { notice.show(); });
    const auto change = [&](const QString& engine) {
        defaults.setString("selectedEngine", engine);
        defaults.waitForWrites();
        trouble.handTo(reporter);
    };

    disk.setFull(true);
    change("whisper");
    change("parakeet");
    ASSERT_EQ(visibleNotices(reporter).size(), 1u) << "told once, not per write";
    visibleNotices(reporter)[0]->close();
    trouble.handTo(reporter);
    ASSERT_TRUE(reporter.openNotices().empty());

    disk.setFull(false);
    change("deepgram");
    EXPECT_EQ(platform::JsonFileUserDefaults(folder.filePath("settings.json")).string("selectedEngine"),
        QStringLiteral("deepgram"));
    EXPECT_TRUE(reporter.openNotices().empty());

    disk.setFull(true);
    change("whisper");
    change("parakeet");
    const std::vector<QMessageBox*> notices = visibleNotices(reporter);
    ASSERT_EQ(notices.size(), 1u) << "the disk full again was not told";
    EXPECT_EQ(notices[0]->windowTitle(), "Settings Cannot Be Saved");
    EXPECT_TRUE(notices[0]->text().contains("No space left on device")) << notices[0]->text().toStdString();
}

// A new spell that starts while the notice of the last one is still open brings that notice
// back to the front with what is wrong now, and no second one.
TEST(SettingsTroubleReporterTest, ANoticeStillOpenSaysTheNewSpellOfItsKind)
{
    using Kind = platform::StorageTrouble::Kind;
    std::vector<QWidget*> broughtToFront;
    quillorna::SettingsTroubleReporter reporter([&](QWidget& notice) {
        notice.show();
        broughtToFront.push_back(&notice);
    });
    reporter.report({Kind::cannotWrite, "/home/user/.config/Quillorna", "Permission denied"}, nullptr);
    reporter.report({Kind::cannotWrite, "/home/user/.config/Quillorna", "No space left on device"}, nullptr);

    const std::vector<QMessageBox*> notices = visibleNotices(reporter);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0]->text().contains("No space left on device")) << notices[0]->text().toStdString();
    EXPECT_EQ(broughtToFront, (std::vector<QWidget*> {notices[0], notices[0]}));
    notices[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace app_test
