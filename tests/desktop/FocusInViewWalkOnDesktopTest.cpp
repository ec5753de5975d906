// The keyboard coming into a scrolled page from outside it: Tab from the sidebar into a page
// scrolled to its end, and Shift+Tab into a page scrolled to its top. Wherever the focus
// lands, the page shows it whole; a control the user cannot see taking Space is a fault.

#include "DesktopFixture.h"
#include "KeyboardWalk.h"
#include "PagesBuilt.h"
#include "WalkNotes.h"
#include "WindowServices.h"

#include "app/SettingsWindow.h"
#include "platform/DesktopApplication.h"
#include "settings/AppSettings.h"
#include "ui/ai-profiles/ProfileListModel.h"
#include "ui/ai-profiles/ProfileSettingsView.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/SidebarButton.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using quillorna::SettingsTab;

class FocusInViewWalkOnDesktopTest : public testing_support::DesktopTest,
                                     protected testing_support::WindowServices,
                                     protected testing_support::WalkNotes
{
protected:
    // The scroll areas of `page` that have more than a screenful and a control to focus.
    static QList<QScrollArea*> scrollingAreas(QWidget* page)
    {
        QList<QScrollArea*> areas;
        auto candidates = page->findChildren<QScrollArea*>();
        if (auto* itself = qobject_cast<QScrollArea*>(page)) {
            candidates.prepend(itself);
        }
        for (QScrollArea* area : candidates) {
            if (area->isVisible() && area->widget() != nullptr && area->verticalScrollBar()->maximum() > 0) {
                areas.append(area);
            }
        }
        return areas;
    }

    // Presses Tab (or Shift+Tab) from `start` until the focus is inside `area`; notes a fault
    // when it lands there out of sight. False when it never gets there.
    bool enter(QWidget& window, QWidget* start, QScrollArea* area, bool forward, const QString& place)
    {
        start->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        for (int press = 0; press < 120; ++press) {
            QTest::keyClick(window.windowHandle(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QCoreApplication::processEvents();
            QWidget* focus = QApplication::focusWidget();
            if (focus != nullptr && area->widget()->isAncestorOf(focus)) {
                QTest::qWait(20);
                if (!testing_support::isScrolledIntoView(focus, &window)) {
                    const QPoint at = focus->mapTo(area->viewport(), QPoint(0, 0));
                    note(place,
                        {QStringLiteral("%1 %2 \"%3\" has the focus out of sight, at y = %4")
                                .arg(forward ? QStringLiteral("Tab to") : QStringLiteral("Shift+Tab to"),
                                    QString::fromLatin1(focus->metaObject()->className()), focus->accessibleName())
                                .arg(at.y())});
                }
                return true;
            }
        }
        return false;
    }
};

TEST_F(FocusInViewWalkOnDesktopTest, TheFocusComingIntoAScrolledPageIsScrolledIntoView)
{
    const QUuid work = addProfile(workChats());

    platform::DesktopApplication::shared().setAppearance(platform::ColorScheme::Light);
    const std::unique_ptr<QWidget> window = quillorna::createSettingsWindow(settings);
    window->show();
    window->resize(750, 520);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->setAttribute(Qt::WA_KeyboardFocusChange);
    auto* view = window->findChild<quillorna::SettingsView*>();
    ASSERT_NE(view, nullptr);
    int entered = 0;
    for (const SettingsTab tab : quillorna::allCases<SettingsTab>()) {
        view->selectTab(tab);
        ASSERT_TRUE(testing_support::pagesBuilt(*window));
        if (auto* page = qobject_cast<quillorna::ProfileSettingsView*>(view->currentPage())) {
            page->model().select(work);
            QTest::qWait(50);
        }
        QWidget* sidebar = view->sidebarButton(tab);
        for (QScrollArea* area : scrollingAreas(view->currentPage())) {
            const QString place = testing_support::tabPlace(tab) + QLatin1Char('/')
                + QString::fromLatin1(area->metaObject()->className());
            // Scrolled to its end, the page is entered at its first control...
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            QTest::qWait(20);
            entered += enter(*window, sidebar, area, true, place) ? 1 : 0;
            // ... and scrolled to its top, at its last one.
            area->verticalScrollBar()->setValue(0);
            QTest::qWait(20);
            entered += enter(*window, sidebar, area, false, place) ? 1 : 0;
        }
    }
    // Dictation, Profiles (the editor), Connections, AI & Language and About scroll at this size.
    EXPECT_GE(entered, 10);
    expectNoFaults();
    platform::DesktopApplication::shared().setAppearance(std::nullopt);
}

}  // namespace
