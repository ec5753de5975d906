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
    auto* panel = dynamic_cast<platform::WidgetOverlayPanel*>(controller.panel());
    ASSERT_NE(panel, nullptr);
    platform::OverlayPanelWidget& widget = panel->widget();
    const quint32 window = quint32(widget.winId());
    ASSERT_TRUE(waitFor([&] { return isViewable(window) && widget.windowHandle()->isExposed(); }));

    // Top centre of the screen, on all desktops.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect topCentre(screen.left() + screen.width() / 2 - 240, screen.top() + 20, 480, 120);
    EXPECT_TRUE(waitFor([&] { return widget.geometry() == topCentre; }))
        << "at " << widget.x() << "," << widget.y() << " size " << widget.width() << "x" << widget.height();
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
                       ->grabWindow(0, widget.x() + probe.x(), widget.y() + probe.y(), 1, 1)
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
                                 ->grabWindow(0, widget.x(), widget.y(), widget.width(), widget.height())
                                 .toImage();
    listening.save(screenshotPath(QStringLiteral("overlay-listening.png")));
    const QPoint besideTheBars = widget.iconRepaintRect().topLeft() + QPoint(2, 2);
    EXPECT_LE(colourDistance(listening.pixel(besideTheBars), listening.pixel(probe)), 12)
        << std::hex << listening.pixel(besideTheBars) << " vs " << listening.pixel(probe);

    controller.finish(QStringLiteral("Delivered"), quillorna::OverlayPhase::delivered, 0.2);
    EXPECT_TRUE(waitFor([&] { return controller.panel() == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return !isViewable(window); }));
}

}  // namespace
