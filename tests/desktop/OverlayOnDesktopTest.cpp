#include "DesktopFixture.h"

#include "pipeline/DictationOverlayController.h"
#include "platform/Clock.h"
#include "platform/linux/OverlayPanelWidget.h"
#include "platform/x11/X11Workspace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

namespace {

using testing_support::DesktopTest;

class OverlayOnDesktopTest : public DesktopTest
{
protected:
    bool isViewable(quint32 window) const
    {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                connection->connection(), xcb_get_window_attributes(connection->connection(), window), nullptr),
            &std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The card the controller shows, once the screen shows it; null when it does not.
    platform::OverlayPanelWidget* shownCard(const quillorna::DictationOverlayController& controller) const
    {
        auto* panel = dynamic_cast<platform::WidgetOverlayPanel*>(controller.panel());
        if (!panel) {
            return nullptr;
        }
        platform::OverlayPanelWidget& card = panel->widget();
        const quint32 window = quint32(card.winId());
        const bool shown = waitFor([&] { return isViewable(window) && card.windowHandle()->isExposed(); });
        return shown ? &card : nullptr;
    }

    // Where the card goes: the top centre of the screen.
    static QPoint topCentre()
    {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        return {screen.left() + screen.width() / 2 - platform::OverlayPanelWidget::panelWidth / 2, screen.top() + 20};
    }

    // Where the X server shows the window, whatever Qt was told: a window manager that
    // places a new window need not send the position it chose.
    QPoint positionOnScreen(quint32 window) const
    {
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> translated(
            xcb_translate_coordinates_reply(connection->connection(),
                xcb_translate_coordinates(connection->connection(), window, connection->rootWindow(), 0, 0), nullptr),
            &std::free);
        return translated ? QPoint(translated->dst_x, translated->dst_y) : QPoint(-1, -1);
    }

    // Tells the window, as a window manager would, that it is somewhere it is not.
    void claimPosition(quint32 window, QPoint claimed, QSize size) const
    {
        xcb_configure_notify_event_t notice {};
        notice.response_type = XCB_CONFIGURE_NOTIFY;
        notice.event = window;
        notice.window = window;
        notice.x = int16_t(claimed.x());
        notice.y = int16_t(claimed.y());
        notice.width = uint16_t(size.width());
        notice.height = uint16_t(size.height());
        auto other = connectAnotherClient();
        ASSERT_TRUE(other);
        xcb_send_event(
            other.get(), false, window, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&notice));
        xcb_flush(other.get());
        std::free(xcb_get_input_focus_reply(other.get(), xcb_get_input_focus(other.get()), nullptr));
    }

    bool movePointerTo(QPoint at) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
    }

    // Presses (or releases) the left button where the pointer is.
    bool leftButton(bool down) const
    {
        return xdotool({down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
    }
};

// How far apart two colours are, channel by channel.
int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

TEST_F(OverlayOnDesktopTest, CardIsOnScreenOnEveryDesktopWithoutTakingTheKeyboard)
{
    auto target = startTarget(QStringLiteral("QuillornaEditor"), QStringLiteral("Notes"));
    ASSERT_TRUE(target);
    platform::x11::X11Workspace workspace(*connection);
    quillorna::DictationOverlayController controller(&platform::OverlayPanel::create, platform::Clock::system());

    controller.show(QStringLiteral("Listening..."), QStringLiteral("Work"), QStringLiteral("→ German"));
    platform::OverlayPanelWidget* shown = shownCard(controller);
    ASSERT_NE(shown, nullptr);
    platform::OverlayPanelWidget& widget = *shown;
    const quint32 window = quint32(widget.winId());

    // Top centre of the screen, on all desktops.
    EXPECT_TRUE(waitFor([&] { return positionOnScreen(window) == topCentre(); }))
        << "at " << positionOnScreen(window).x() << "," << positionOnScreen(window).y();
    EXPECT_EQ(
        widget.size(), QSize(platform::OverlayPanelWidget::panelWidth, platform::OverlayPanelWidget::panelHeight));
    const QPoint shownAt = positionOnScreen(window);
    EXPECT_EQ(connection->property32(window, connection->atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL), 0xFFFFFFFFu);

    // The target keeps the keyboard.
    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->windowHandle, target->windowId());
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("ok")}));
    EXPECT_TRUE(target->waitForFieldText(QStringLiteral("ok")));

    // No compositing manager runs on the test desktop: the window is cut to the rounded
    // card, so no black square shows around it.
    const QRegion shape = widget.mask();
    EXPECT_FALSE(shape.isEmpty());
    EXPECT_TRUE(shape.contains(widget.cardRect().center().toPoint()));
    EXPECT_FALSE(shape.contains(QPoint(1, 1)));
    EXPECT_FALSE(shape.contains(widget.cardRect().topLeft().toPoint() + QPoint(1, 1))) << "the corner is rounded";

    // What the screen shows inside the card is the card's own background.
    QImage own;
    const QRectF card = widget.cardRect();
    const QPoint probe(int(card.left()) + 8, int(card.center().y()));
    QImage onScreen;
    ASSERT_TRUE(waitFor([&] {
        own = widget.grab().toImage();
        onScreen = QGuiApplication::primaryScreen()
                       ->grabWindow(0, shownAt.x() + probe.x(), shownAt.y() + probe.y(), 1, 1)
                       .toImage();
        const QRgb drawn = own.pixel(probe);
        // Without a compositor the server shows the premultiplied colour over black.
        const QRgb overBlack = qRgb(
            qRed(drawn) * qAlpha(drawn) / 255, qGreen(drawn) * qAlpha(drawn) / 255, qBlue(drawn) * qAlpha(drawn) / 255);
        const QRgb shown = onScreen.pixel(0, 0);
        return colourDistance(shown, drawn) <= 12 || colourDistance(shown, overBlack) <= 12;
    })) << std::hex
        << onScreen.pixel(0, 0) << " vs " << own.pixel(probe);

    // Words come in while the waveform moves; the frames redraw only the icon, over the
    // card, and the screen shows the whole card with its words.
    controller.setTranscriptionText(QStringLiteral("please send the report to the team by friday"));
    QTest::qWait(500);
    const QImage listening = QGuiApplication::primaryScreen()
                                 ->grabWindow(0, shownAt.x(), shownAt.y(), widget.width(), widget.height())
                                 .toImage();
    listening.save(screenshotPath(QStringLiteral("overlay-listening.png")));
    const QPoint besideTheBars = widget.iconRepaintRect().topLeft() + QPoint(2, 2);
    EXPECT_LE(colourDistance(listening.pixel(besideTheBars), listening.pixel(probe)), 12)
        << std::hex << listening.pixel(besideTheBars) << " vs " << listening.pixel(probe);

    controller.finish(QStringLiteral("Delivered"), quillorna::OverlayPhase::delivered, 0.2);
    EXPECT_TRUE(waitFor([&] { return controller.panel() == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return !isViewable(window); }));
}

TEST_F(OverlayOnDesktopTest, TheCardFollowsThePointerWhenDraggedEvenWhereItsPlaceWasNeverSaid)
{
    quillorna::DictationOverlayController controller(&platform::OverlayPanel::create, platform::Clock::system());
    controller.show(QStringLiteral("Listening..."), QString(), QString());
    platform::OverlayPanelWidget* card = shownCard(controller);
    ASSERT_NE(card, nullptr);
    const quint32 window = quint32(card->winId());
    const QPoint shownAt = topCentre();
    ASSERT_TRUE(waitFor([&] { return positionOnScreen(window) == shownAt; }));

    // The window manager placed the card without saying where (Qt still thinks it is in the
    // corner): a drag moves the card from where it is shown, by as far as the pointer went.
    claimPosition(window, QPoint(0, 0), card->size());
    ASSERT_TRUE(waitFor([&] { return card->pos() == QPoint(0, 0); }));
    const QPoint grip = shownAt + QPoint(int(card->cardRect().left()) + 8, int(card->cardRect().center().y()));
    const QPoint travel(-120, 200);
    ASSERT_TRUE(movePointerTo(grip));
    ASSERT_TRUE(leftButton(true));
    ASSERT_TRUE(movePointerTo(grip + travel / 2));
    ASSERT_TRUE(movePointerTo(grip + travel));
    ASSERT_TRUE(leftButton(false));
    EXPECT_TRUE(waitFor([&] { return positionOnScreen(window) == shownAt + travel; }))
        << "at " << positionOnScreen(window).x() << "," << positionOnScreen(window).y();
    EXPECT_TRUE(controller.panel()) << "a drag is not a press on Stop";
}

}  // namespace
