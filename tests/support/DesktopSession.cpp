#include "support/DesktopSession.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace testing_support {
namespace {

DesktopSession* sharedSession = nullptr;

// Well above the displays of real sessions and of servers that pick the first free one.
constexpr int firstDisplay = 400;

// A display is free when no server holds its lock file or its socket.
bool isFree(int display)
{
    return !QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(display))
        && !QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display));
}

}  // namespace

DesktopSession::DesktopSession() = default;

DesktopSession::~DesktopSession()
{
    // The window manager first, so it does not complain about a vanished server.
    m_windowManager.reset();
    m_server.reset();
}

DesktopSession* DesktopSession::shared()
{
    return sharedSession;
}

void DesktopSession::setShared(DesktopSession* session)
{
    sharedSession = session;
}

QProcessEnvironment DesktopSession::environment() const
{
    QProcessEnvironment environment = ServiceProcess::privateEnvironment(m_root.path());
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // A session without a bus. With no address at all, D-Bus clients start a bus of their
    // own for the display, which outlives the test and may start a keyring on demand.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + environment.value(QStringLiteral("XDG_RUNTIME_DIR"))
            + QStringLiteral("/no-session-bus"));
    return environment;
}

bool DesktopSession::start()
{
    for (const char* program : {"Xvfb", "openbox", "xdotool"}) {
        if (!programExists(QString::fromLatin1(program))) {
            m_reason = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
            m_programMissing = true;
            return false;
        }
    }
    if (!m_root.isValid()) {
        m_reason = QStringLiteral("no temporary folder for the desktop session");
        return false;
    }

    // X servers starting side by side can remove each other's sockets, so test programs
    // running in parallel take turns starting theirs, each on a display nobody uses.
    const int turn = ::open("/tmp/quillorna-tests-xserver.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (turn >= 0) {
        ::flock(turn, LOCK_EX);
    }
    bool serverReady = false;
    for (int display = firstDisplay; display < firstDisplay + 500 && !serverReady; ++display) {
        if (!isFree(display)) {
            continue;
        }
        serverReady = startServer(display);
    }
    if (turn >= 0) {
        ::flock(turn, LOCK_UN);
        ::close(turn);
    }
    if (!serverReady) {
        return false;
    }

    // Openbox announces itself on the root window long before it manages new windows: a
    // window mapped in between is never focused. It runs its start-up command once it is
    // done starting, so that command marks it ready.
    const QString readyMarker = m_root.filePath(QStringLiteral("window-manager-ready"));
    m_windowManager = std::make_unique<ServiceProcess>(QStringLiteral("openbox"),
        QStringList {
            QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch '%1'").arg(readyMarker)},
        environment());
    const auto windowManagerIsReady = [&] { return QFile::exists(readyMarker) && windowManagerAnnouncedItself(); };
    if (!m_windowManager->start(windowManagerIsReady, std::chrono::seconds(20))) {
        m_reason = QStringLiteral("on display %1: ").arg(m_display) + m_windowManager->errorText()
            + QStringLiteral(" (X server: ") + QString::fromLocal8Bit(m_server->output()) + QStringLiteral(")");
        return false;
    }
    m_running = true;
    return true;
}

bool DesktopSession::startServer(int display)
{
    // An explicit display (with only -displayfd the server would probe displays in use,
    // removing their sockets); -displayfd still tells when it is ready.
    m_display = QStringLiteral(":%1").arg(display);
    m_server = std::make_unique<ServiceProcess>(QStringLiteral("Xvfb"),
        QStringList {m_display, QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
            // Without it the server resets whenever its last client leaves (our readiness
            // probe, for one) and drops whoever connects meanwhile.
            QStringLiteral("-noreset")},
        ServiceProcess::privateEnvironment(m_root.path()));
    const QRegularExpression readyLine(QStringLiteral("^%1\\n").arg(display), QRegularExpression::MultilineOption);
    const bool ready = m_server->start(
        [&] { return readyLine.match(QString::fromLocal8Bit(m_server->output())).hasMatch() && canConnect(); },
        std::chrono::seconds(20));
    if (!ready) {
        m_reason = m_server->errorText();
    }
    return ready;
}

bool DesktopSession::canConnect() const
{
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(m_display.toLocal8Bit().constData(), nullptr), &xcb_disconnect);
    return connection && !xcb_connection_has_error(connection.get());
}

bool DesktopSession::windowManagerAnnouncedItself() const
{
    // A compliant window manager announces itself on the root window.
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(m_display.toLocal8Bit().constData(), nullptr), &xcb_disconnect);
    if (!connection || xcb_connection_has_error(connection.get())) {
        return false;
    }
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(), xcb_intern_atom(connection.get(), 1, std::strlen(name), name), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            connection.get(), xcb_get_property(connection.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) == 4;
}

bool DesktopSession::run(const QString& program, const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(3000);
        return false;
    }
    if (output) {
        *output = QString::fromLocal8Bit(process.readAll());
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace testing_support
