/*
 * Drives the settings window through its sidebar and checks which page is built, kept or deleted
 * as tabs change. Most tests hand the window page factories that count their calls, so a rebuilt
 * page can be told from a kept one; clicks go to the sidebar buttons, and deferred deletes are run
 * before the old page is expected to be gone. The recording test uses the real Dictation page
 * instead and destroys the window in the middle of a recording. The remaining tests cover tab
 * titles, the version label and the fixed sidebar width.
 */
#include "ui/UiFixture.h"

#include "platform/NotificationCenter.h"
#include "support/EventLoopWait.h"
#include "support/FakeDictationCollaborators.h"
#include "support/LogCapture.h"
#include "ui/settings/DictationSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SidebarButton.h"
#include "ui/settings/VersionLabel.h"

#include "settings/Palette.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace {

using quillorna::SettingsPages;
using quillorna::SettingsTab;
using quillorna::SettingsView;
using quillorna::SidebarButton;

class SettingsViewTest : public ui_test::UiFixture
{
protected:
    // Pages for every tab that record how often each was built.
    SettingsPages countingPages()
    {
        // Each factory captures its own tab by value, since the loop variable is gone by the time
        // the window calls it. Counting happens inside the factory, so registering a page costs
        // nothing and only a real build raises the number. The object name carries the tab's
        // title, which lets a test identify the page on show.
        SettingsPages pages;
        for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
            pages.setFactory(tab, [this, tab](quillorna::AppSettings& given) {
                // The factory must receive the fixture's settings object itself, hence the
                // comparison of addresses.
                EXPECT_EQ(&given, settings.get());
                ++builds[tab];
                auto* page = new QLabel(QStringLiteral("page of ") + quillorna::rawValue(tab));
                page->setObjectName(quillorna::rawValue(tab));
                return page;
            });
        }
        return pages;
    }

    QHash<SettingsTab, int> builds;
};

TEST(SettingsTabTest, TitlesAreTheRawValuesInSidebarOrder)
{
    const QStringList titles = quillorna::allRawValues<SettingsTab>();
    EXPECT_EQ(titles,
        (QStringList {QStringLiteral("Dictation"), QStringLiteral("Profiles"), QStringLiteral("Connections"),
            QStringLiteral("AI & Language"), QStringLiteral("About")}));
    EXPECT_EQ(quillorna::settingsTabIcon(SettingsTab::profiles), QStringLiteral("person.crop.rectangle.stack"));
    EXPECT_EQ(quillorna::settingsTabIcon(SettingsTab::aiLanguage), QStringLiteral("sparkles"));
}

// The lookup takes the exact title. The enumerator's spelling "aiLanguage" and the lower-case
// "about" both give no tab.
TEST(SettingsTabTest, OnlyATitleNamesATab)
{
    EXPECT_EQ(quillorna::fromRawValue<SettingsTab>(QStringLiteral("AI & Language")), SettingsTab::aiLanguage);
    EXPECT_EQ(quillorna::fromRawValue<SettingsTab>(QStringLiteral("aiLanguage")), std::nullopt);
    EXPECT_EQ(quillorna::fromRawValue<SettingsTab>(QStringLiteral("about")), std::nullopt);
}

TEST(VersionLabelTest, ShowsTheVersionOrAQuestionMark)
{
    // A version that is present but a null string is treated like no version at all: both read
    // "v?" and never a bare "v".
    const std::vector<std::pair<std::optional<QString>, QString>> cases {
        {QStringLiteral("3.15.0"), QStringLiteral("v3.15.0")},
        {std::nullopt, QStringLiteral("v?")},
        {QString(), QStringLiteral("v?")},
    };
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(quillorna::sidebarVersionLabel(version), expected) << version.value_or("<none>").toStdString();
    }
    // This build knows its own version, from the project.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^v\\d+\\.\\d+\\.\\d+$")).match(quillorna::sidebarVersionLabel()).hasMatch())
        << quillorna::sidebarVersionLabel().toStdString();
}

TEST_F(SettingsViewTest, SidebarListsTheFiveTabsWithTheGivenOneSelected)
{
    // The window opens on the third tab, so a selection that simply fell to the first row would
    // fail the test.
    SettingsView view(*settings, SettingsTab::connections, countingPages());
    view.resize(750, 520);
    view.show();

    const QList<SidebarButton*> rows = view.sidebar()->findChildren<SidebarButton*>();
    // Titles are gathered in the order the rows are found and compared as a list, so the order
    // counts as well as the set.
    QStringList titles;
    for (const SidebarButton* row : rows) {
        titles.append(row->title());
        const bool selected = row->title() == QStringLiteral("Connections");
        EXPECT_EQ(row->isSelected(), selected) << row->title().toStdString();
        EXPECT_EQ(row->backgroundColor(), selected ? quillorna::Palette::accentPurple() : QColor(Qt::transparent));
    }
    EXPECT_EQ(titles, quillorna::allRawValues<SettingsTab>());
    EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("Connections"));
    EXPECT_EQ(
        view.sidebar()->findChild<QLabel*>(QStringLiteral("sidebarVersion"))->text(), quillorna::sidebarVersionLabel());
}

TEST_F(SettingsViewTest, ASwitchDeletesThePageAndEveryVisitBuildsItAfresh)
{
    SettingsView view(*settings, SettingsTab::dictation, countingPages());
    view.resize(750, 520);
    view.show();
    // A QPointer turns null when its widget is destroyed, which is how the deletion is seen below
    // without touching a dead page.
    QPointer<QWidget> dictationPage = view.currentPage();

    ui_test::click(view.sidebarButton(SettingsTab::about));
    // An object released with deleteLater() lives on until its delete event is handled, so these
    // events are run before the old page is checked.
    ui_test::runDeferredDeletes();
    EXPECT_EQ(view.selectedTab(), SettingsTab::about);
    EXPECT_TRUE(view.sidebarButton(SettingsTab::about)->isSelected());
    EXPECT_FALSE(view.sidebarButton(SettingsTab::dictation)->isSelected());
    EXPECT_TRUE(dictationPage.isNull());
    // The counting pages are QLabels placed directly in the detail pane, so a single direct label
    // means that no earlier page was left behind.
    EXPECT_EQ(view.detailPane()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    ui_test::click(view.sidebarButton(SettingsTab::dictation));
    ui_test::runDeferredDeletes();
    EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("Dictation"));
    EXPECT_NE(view.currentPage(), dictationPage.data());
    // One build came from opening the window on Dictation and one from returning to it; About was
    // visited once.
    EXPECT_EQ(builds.value(SettingsTab::dictation), 2);
    EXPECT_EQ(builds.value(SettingsTab::about), 1);
}

// The window closes after its own parts are gone; a shortcut recording under way on the
// Dictation page used to take that as the user turning to another window.
TEST_F(SettingsViewTest, TheWindowGoingWhileTheDictationPageRecordsEndsTheRecordingQuietly)
{
    // These two are declared before the window because the page factory captures them by
    // reference, and they must outlive the page built with them.
    platform::NotificationCenter notifications;
    testing_support::FakeTextDelivery delivery;
    SettingsPages pages;
    pages.setFactory(SettingsTab::dictation, [&](quillorna::AppSettings& given) {
        return new quillorna::DictationSettingsView(given, notifications, delivery);
    });
    // The window is held by pointer so that the test can destroy it at a chosen moment.
    auto view = std::make_unique<SettingsView>(*settings, SettingsTab::dictation, std::move(pages));
    view->resize(750, 520);
    view->show();
    view->activateWindow();
    // Activation arrives through the event loop, so the test waits for it. The recording has to
    // start in the active window for its loss to matter.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return QApplication::activeWindow() == view.get(); }));
    auto* page = qobject_cast<quillorna::DictationSettingsView*>(view->currentPage());
    ASSERT_NE(page, nullptr);
    // The page's cards are not taken to be there at once; the Change button is used only after the
    // page reports them shown.
    ASSERT_TRUE(testing_support::runEventLoopUntil([&] { return page->cardsShown(); }));
    page->changeButton()->click();
    QCoreApplication::processEvents();
    // Without a live recorder, the silence expected below would prove nothing.
    ASSERT_NE(page->recorder(), nullptr);

    // Capturing starts just before the window goes, so only lines logged during the teardown can
    // count.
    const testing_support::LogCapture log;
    view.reset();
    EXPECT_EQ(log.linesStartingWith(QStringLiteral("[Quillorna] Shortcut recorder:")), QStringList());
}

TEST_F(SettingsViewTest, ClickingTheSelectedTabKeepsItsPage)
{
    SettingsView view(*settings, SettingsTab::profiles, countingPages());
    view.show();
    QPointer<QWidget> page = view.currentPage();
    int changes = 0;
    QObject::connect(&view, &SettingsView::selectedTabChanged, [&] { ++changes; });

    ui_test::click(view.sidebarButton(SettingsTab::profiles));
    ui_test::runDeferredDeletes();

    // Had the page been deleted, the QPointer would be null and differ from the current page.
    EXPECT_EQ(view.currentPage(), page.data());
    EXPECT_EQ(builds.value(SettingsTab::profiles), 1);
    // Clicking the tab that is already selected must not emit the change signal either.
    EXPECT_EQ(changes, 0);
}

TEST_F(SettingsViewTest, TheWholePaddedRowIsTheClickTarget)
{
    SettingsView view(*settings, SettingsTab::dictation, countingPages());
    view.resize(750, 520);
    view.show();
    SidebarButton* about = view.sidebarButton(SettingsTab::about);

    // The far right end of the row, well past the drawn title.
    ui_test::click(about, QPoint(about->width() - 3, about->height() - 2));

    EXPECT_EQ(view.selectedTab(), SettingsTab::about);
}

TEST_F(SettingsViewTest, ATabWithoutAFactoryShowsAnEmptyPageWithItsTitle)
{
    SettingsView view(*settings, SettingsTab::aiLanguage);
    view.show();

    // findChildren() searches below the page and not the page itself, so the title must be a label
    // inside the fallback page.
    const QList<QLabel*> labels = view.currentPage()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), QStringLiteral("AI & Language"));
}

TEST_F(SettingsViewTest, SidebarKeepsItsWidthAndThePageTakesTheRest)
{
    SettingsView view(*settings, SettingsTab::dictation, countingPages());
    view.show();
    EXPECT_EQ(view.minimumSize(), QSize(700, 500));

    // The first size equals the minimum just checked, so the split is also tried at its tightest.
    for (const QSize size : {QSize(700, 500), QSize(750, 520), QSize(1200, 800)}) {
        view.resize(size);
        QCoreApplication::processEvents();
        // The sidebar stays at 170 px at each size. At 750 px wide the page gets 750 - 171 = 579
        // px.
        EXPECT_EQ(view.sidebar()->width(), 170);
        // Everything but the sidebar and its 1 px divider.
        EXPECT_EQ(view.detailPane()->width(), size.width() - 171);
        EXPECT_EQ(view.detailPane()->height(), size.height());
    }
}

}  // namespace
