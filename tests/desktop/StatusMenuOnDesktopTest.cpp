// The tray menu as the user sees it: the Start item names the registered dictation
// shortcut, and that key acts while the open menu holds the keyboard.

#include "DesktopFixture.h"

#include "app/StatusMenu.h"
#include "app/StatusMenuModel.h"
#include "platform/KeyCodeTable.h"
#include "platform/linux/QtDesktopApplication.h"

#include <QAction>
#include <QFontMetrics>

namespace {

using testing_support::DesktopTest;

class StatusMenuOnDesktopTest : public DesktopTest
{
protected:
    static quillorna::StatusMenuState idleWith(quillorna::RegisteredShortcut shortcut, const QString& text)
    {
        return {QStringLiteral("Ready"), QStringLiteral("Start Dictation"), true, QStringLiteral("waveform"), shortcut,
            text};
    }

    bool open()
    {
        menu.popup(QPoint(40, 40));
        return waitFor([&] { return menu.windowHandle() && menu.windowHandle()->isExposed(); });
    }

    quillorna::StatusMenu menu;
};

TEST_F(StatusMenuOnDesktopTest, TheStartItemShowsTheShortcutInFullInTheColumnOfKeys)
{
    platform::QtDesktopApplication desktop;
    const QString shortcuts[]
        = {QStringLiteral("F5"), QStringLiteral("Right Ctrl"), QStringLiteral("Ctrl+Alt+Shift+Super+Page Down")};
    for (const bool dark : {false, true}) {
        desktop.setAppearance(dark ? std::optional(platform::ColorScheme::Dark) : std::nullopt);
        for (const QString& shortcut : shortcuts) {
            SCOPED_TRACE(shortcut.toStdString());
            menu.apply(idleWith({96, 0}, shortcut));
            ASSERT_TRUE(open());
            QTest::qWait(150);
            QAction* start = menu.actions().at(2);
            const QFontMetrics metrics(menu.font());
            // Title and key side by side, with room between them.
            EXPECT_GT(menu.actionGeometry(start).width(),
                metrics.horizontalAdvance(QStringLiteral("Start Dictation")) + metrics.horizontalAdvance(shortcut)
                    + metrics.averageCharWidth() * 2);
            const QString name = QStringLiteral("status-menu-%1%2.png")
                                     .arg(QString(shortcut).replace(u'+', u'-').replace(u' ', u'-'))
                                     .arg(dark ? "-dark" : "");
            EXPECT_TRUE(menu.grab().save(screenshotPath(name)));
            menu.close();
        }
    }
    desktop.setAppearance(std::nullopt);
}

TEST_F(StatusMenuOnDesktopTest, TheRegisteredShortcutActsInTheOpenMenuAndNoOtherKey)
{
    int toggles = 0;
    QObject::connect(&menu, &quillorna::StatusMenu::toggleDictationRequested, [&] { ++toggles; });
    menu.apply(idleWith({96, 0}, QStringLiteral("F5")));

    // The menu holds the keyboard: the keys come to it from the X server.
    ASSERT_TRUE(open());
    ASSERT_EQ(menu.activeAction(), nullptr);
    // Down, which selects an item, shows when the keys before it have been handled.
    ASSERT_TRUE(xdotool(
        {QStringLiteral("key"), QStringLiteral("ctrl+F5"), QStringLiteral("ctrl+shift+d"), QStringLiteral("Down")}));
    ASSERT_TRUE(waitFor([&] { return menu.activeAction() != nullptr; }));
    EXPECT_EQ(toggles, 0);
    EXPECT_TRUE(menu.isVisible());

    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("F5")}));
    ASSERT_TRUE(waitFor([&] { return toggles > 0; }));
    EXPECT_EQ(toggles, 1);
    EXPECT_TRUE(waitFor([&] { return !menu.isVisible(); }));
}

}  // namespace
