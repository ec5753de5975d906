#pragma once

#include "platform/x11/X11Connection.h"
#include "support/DesktopSession.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/Screenshots.h"
#include "support/TargetWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

namespace testing_support {

// A test on the private X11 desktop the program started: target windows to work with and
// xdotool to play the user's keyboard.
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        session = DesktopSession::shared();
        if (!session || !session->isRunning()) {
            const QString reason = session ? session->unavailableReason() : QStringLiteral("no desktop session");
            if (session && session->isProgramMissing()) {
                GTEST_SKIP() << reason.toStdString();
            }
            FAIL() << reason.toStdString();
        }
        connection = platform::x11::X11Connection::instance();
        ASSERT_NE(connection, nullptr) << "the desktop tests run Qt on xcb";
    }

    // Starts a target window; it is in front with the keyboard when this returns.
    std::unique_ptr<TargetWindow> startTarget(const QString& windowClass, const QString& title)
    {
        auto target = std::make_unique<TargetWindow>(*session, windowClass, title);
        if (!target->start()) {
            ADD_FAILURE() << "target window did not start: " << target->errorText().toStdString();
            return nullptr;
        }
        // The window has the keyboard; the window manager may still be listing it.
        const auto managed = [&] {
            const quint32 window = target->windowId();
            return connection
                       ->property32List(connection->rootWindow(), connection->atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)
                       .contains(window)
                && connection->property32(
                       connection->rootWindow(), connection->atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW)
                == window;
        };
        if (!waitFor(managed)) {
            ADD_FAILURE() << "the window manager did not list the target window as the active one";
            return nullptr;
        }
        return target;
    }

    using ClientConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;
    // A connection of its own to the desktop, as another program has one; empty when the
    // server refused it.
    ClientConnection connectAnotherClient() const
    {
        ClientConnection other(xcb_connect(session->display().toLocal8Bit().constData(), nullptr), &xcb_disconnect);
        if (xcb_connection_has_error(other.get())) {
            other.reset();
        }
        return other;
    }

    bool xdotool(const QStringList& arguments) const { return session->run(QStringLiteral("xdotool"), arguments); }

    // Runs the event loop until the condition holds or the (generous) timeout passes.
    static bool waitFor(
        const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        return QTest::qWaitFor(condition, int(timeout.count()));
    }

    // The window as the screen shows it, frame and title included.
    QImage shoot(QWidget& window)
    {
        EXPECT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        // The window manager frames it and the first paint lands on the next turns.
        QTest::qWait(300);
        const QRect frame = frameOnScreen(window);
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
            .toImage();
    }

    // Where the X server shows the window with its frame. Qt's own idea can be off: a window
    // manager that places a new window need not say where.
    QRect frameOnScreen(QWidget& window) const
    {
        xcb_connection_t* x = connection->connection();
        xcb_window_t frame = xcb_window_t(window.winId());
        for (;;) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(x, xcb_query_tree(x, frame), nullptr), &std::free);
            if (!tree || tree->parent == tree->root) {
                break;
            }
            frame = tree->parent;
        }
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(x, xcb_get_geometry(x, frame), nullptr), &std::free);
        if (!geometry) {
            return window.frameGeometry();
        }
        const int border = geometry->border_width;
        return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
    }

    // Where the pictures of the windows go, for a person to look at.
    static QString screenshotPath(const QString& name)
    {
        const QString folder = screenshotFolder();
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }

    DesktopSession* session = nullptr;
    platform::x11::X11Connection* connection = nullptr;
};

}  // namespace testing_support
