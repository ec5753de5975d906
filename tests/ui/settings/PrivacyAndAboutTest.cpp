// The relative-date text, the Privacy panel and the About page, offscreen.

#include "ui/UiFixture.h"

#include "pipeline/LastDictationStore.h"
#include "platform/scripted/FakeClock.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/CheckForUpdatesViewModel.h"
#include "ui/settings/PrivacySettingsView.h"
#include "ui/settings/RelativeDateText.h"

#include "support/QtPrinters.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

using namespace quillorna;
using namespace std::chrono_literals;

namespace {

TEST(RelativeDateTextTest, CountsTheLargestWholeUnitAndNamesSingleDaysWeeksMonthsAndYears)
{
    // The reference moment is fixed and in UTC, so adding seconds never crosses a daylight-saving
    // change and each offset below stays exact.
    const QDateTime now(QDate(2026, 5, 20), QTime(12, 0), Qt::UTC);
    struct Case {
        qint64 secondsFromNow;
        const char* numeric;
        const char* named;
    };
    // The largest unit that fits wins and the remainder is dropped: -3 * 3600 - 59 is 10,859
    // seconds and reads as 3 hours, 45 days read as 1 month, 800 days as 2 years. The pair -59 and
    // -60 pins the step from seconds to minutes. Zero counts as past in the numeric style, and the
    // named style departs from the numeric one here only at zero and at a single day, week or
    // month.
    const Case cases[] = {
        {0, "0 seconds ago", "now"},
        {-1, "1 second ago", "1 second ago"},
        {-59, "59 seconds ago", "59 seconds ago"},
        {-60, "1 minute ago", "1 minute ago"},
        {-300, "5 minutes ago", "5 minutes ago"},
        {-3 * 3600 - 59, "3 hours ago", "3 hours ago"},
        {-86'400, "1 day ago", "yesterday"},
        {-3 * 86'400, "3 days ago", "3 days ago"},
        {-8 * 86'400, "1 week ago", "last week"},
        {-45 * 86'400, "1 month ago", "last month"},
        {-800 * 86'400, "2 years ago", "2 years ago"},
        {120, "in 2 minutes", "in 2 minutes"},
        {86'400, "in 1 day", "tomorrow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsFromNow);
        const QDateTime moment = now.addSecs(c.secondsFromNow);
        EXPECT_EQ(relativeDateText(moment, now, RelativeDateStyle::numeric), c.numeric);
        EXPECT_EQ(relativeDateText(moment, now, RelativeDateStyle::named), c.named);
    }
}

class PrivacyPanelTest : public ui_test::UiFixture
{
protected:
    PrivacyPanelTest()
    {
        // The store receives a function that reads the setting, not its present value, so a test
        // can change the setting after the store is built.
        store = std::make_unique<LastDictationStore>(
            defaults, clock, [this] { return settings->retainLastDictationOnDisk(); }, [](const QString&) {});
        settings->setLastDictationPurger(store.get());
    }

    std::unique_ptr<PrivacySettingsView> makePanel()
    {
        // The panel takes its idea of now from the same fake clock the store is given, so the age
        // it prints depends only on how far a test advances that clock.
        return std::make_unique<PrivacySettingsView>(*settings, *store, [this] { return clock.now(); });
    }

    void recordDictation(const QString& text)
    {
        // Events are processed after recording so that anything queued for the panel has run
        // before a test looks at the row.
        store->record(text);
        QCoreApplication::processEvents();
    }

    // isHidden() reads the row's own flag. These tests do not show the panel, and isVisible() is
    // false for every child of a window that is not shown.
    static bool rowShown(const PrivacySettingsView& panel) { return !panel.storedRow()->isHidden(); }

    platform::FakeClock clock;
    std::unique_ptr<LastDictationStore> store;
};

TEST_F(PrivacyPanelTest, WithoutADictationOnlyTheHeadingAndTheToggleShow)
{
    const auto panel = makePanel();
    EXPECT_FALSE(rowShown(*panel));
    // With nothing set beforehand the toggle is checked, so keeping the last dictation is the
    // starting state the other tests build on.
    EXPECT_TRUE(panel->retainToggle()->isChecked());
}

TEST_F(PrivacyPanelTest, ARecordedDictationShowsTheRowWithItsCaptureTimeRelativeToNow)
{
    const auto panel = makePanel();
    // The panel exists before the recording, so the row has to appear through an update and not
    // because the panel was built with content.
    recordDictation("hello there");
    ASSERT_TRUE(rowShown(*panel));
    // No time has passed on the fake clock. "now" is the named style's word; the numeric style
    // would give "0 seconds ago".
    EXPECT_EQ(panel->capturedLabel()->text(), "Captured now");
    clock.advance(5min);
    // The age is checked on a panel built after the clock moved; nothing is expected here of the
    // label on the panel already open.
    const auto reopened = makePanel();
    EXPECT_EQ(reopened->capturedLabel()->text(), "Captured 5 minutes ago");
}

TEST_F(PrivacyPanelTest, ATextWithoutACaptureDateShowsNoCapturedLine)
{
    // The text goes straight into the defaults, and the store is then built anew over them. It
    // thus starts with a text that no record() call has dated.
    defaults.setString("lastDictation.text", "kept from before");
    store = std::make_unique<LastDictationStore>(
        defaults, clock, [] { return true; }, [](const QString&) {});
    ASSERT_TRUE(store->hasContent());
    ASSERT_FALSE(store->lastTranscribedAt().has_value());
    const auto panel = makePanel();
    EXPECT_TRUE(rowShown(*panel));
    EXPECT_TRUE(panel->capturedLabel()->isHidden());
}

TEST_F(PrivacyPanelTest, ClearNowAndTurningTheToggleOffRemoveTheStoredKeysAndTheRow)
{
    const std::vector<std::pair<const char*, std::function<void(PrivacySettingsView&)>>> actions {
        {"clear now", [](PrivacySettingsView& panel) { panel.clearButton()->click(); }},
        {"toggle off", [](PrivacySettingsView& panel) { panel.retainToggle()->click(); }},
    };
    for (const auto& [what, act] : actions) {
        SCOPED_TRACE(what);
        // The setting is turned on again for each pass, because a panel that does not retain would
        // leave nothing in the defaults to remove.
        settings->setRetainLastDictationOnDisk(true);
        const auto panel = makePanel();
        recordDictation("secret words");
        // The key must be there first, or its absence after the action would prove nothing.
        ASSERT_TRUE(defaults.contains("lastDictation.text"));
        ASSERT_TRUE(rowShown(*panel));
        act(*panel);
        QCoreApplication::processEvents();
        EXPECT_FALSE(defaults.contains("lastDictation.text"));
        EXPECT_FALSE(defaults.contains("lastDictation.date"));
        EXPECT_FALSE(defaults.contains("lastDictation.status"));
        EXPECT_FALSE(rowShown(*panel));
    }
    // The toggle case is last in the table, so this reads the setting as its click left it.
    EXPECT_FALSE(settings->retainLastDictationOnDisk());
}

TEST_F(PrivacyPanelTest, ShowingThePanelWritesNothingAndTheToggleFollowsTheSetting)
{
    // This write comes before the count is taken, so only writes made by building the panel could
    // change the number.
    settings->setRetainLastDictationOnDisk(false);
    const int writes = defaults.writeCount;
    const auto panel = makePanel();
    EXPECT_FALSE(panel->retainToggle()->isChecked());
    EXPECT_EQ(defaults.writeCount, writes);
    // The change comes through the settings and not through the panel, so the checkbox must follow
    // it without a click.
    settings->setRetainLastDictationOnDisk(true);
    EXPECT_TRUE(panel->retainToggle()->isChecked());
}

class AboutPageTest : public ui_test::UiFixture
{
};

TEST_F(AboutPageTest, ThePanelsStackInOrderAndTheUpdatesPanelGetsThePagesOneModel)
{
    CheckForUpdatesViewModel* modelSeen = nullptr;
    AboutPanels panels;
    // The updates panel is given as a function because it needs the page's model, while the other
    // three are ready widgets. Keeping the address shows that the page passes on its own model and
    // not a second one.
    panels.updates = [&](CheckForUpdatesViewModel& model) {
        modelSeen = &model;
        return new QLabel("updates");
    };
    panels.statistics = new QLabel("statistics");
    panels.privacy = new QLabel("privacy");
    panels.support = new QLabel("support");
    AboutSettingsView page(std::make_unique<CheckForUpdatesViewModel>(updater, application), std::move(panels));
    EXPECT_EQ(modelSeen, &page.updatesModel());
    QStringList order;
    for (QWidget* panel : page.panels()) {
        // The cast to QLabel holds because each panel this test supplies is a QLabel.
        order << static_cast<QLabel*>(panel)->text();
        EXPECT_EQ(panel->findChild<QScrollArea*>(), nullptr);
    }
    EXPECT_EQ(order, (QStringList {"updates", "statistics", "privacy", "support"}));

    // The check starts before the page is resized and shown, so the status would be lost if either
    // step replaced the model.
    page.updatesModel().checkForUpdates();
    page.resize(700, 300);
    page.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(page.updatesModel().lastStatus.value(), CheckForUpdatesViewModel::checkingText)
        << "redrawing the page keeps the model and its status";
}

TEST_F(AboutPageTest, WithoutAnUpdatesPanelItsPlaceStaysEmpty)
{
    AboutPanels panels;
    panels.privacy = new QLabel("privacy");
    AboutSettingsView page(std::make_unique<CheckForUpdatesViewModel>(updater, application), std::move(panels));
    // A panel that was not given is left out of the list altogether, with no empty widget standing
    // in for it.
    ASSERT_EQ(page.panels().size(), 1);
}

}  // namespace
