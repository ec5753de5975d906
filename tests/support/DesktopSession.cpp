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

using Connection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

Connection connectTo(const QString& display)
{
    return Connection(xcb_connect(display.toLocal8Bit().constData(), nullptr), &xcb_disconnect);
}

xcb_atom_t atomNamed(xcb_connection_t* connection, const char* name)
{
    ReplyPointer<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr),
        &std::free);
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Mapped, with every ancestor mapped too: a window the pointer can reach.
bool isViewable(xcb_connection_t* connection, xcb_window_t window)
{
    ReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The class part of a window's WM_CLASS ("Quillorna" of "quillorna\0Quillorna").
QString windowClassOf(xcb_connection_t* connection, xcb_window_t window)
{
    ReplyPointer<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr),
        &std::free);
    if (!property) {
        return {};
    }
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(property.get())),
        xcb_get_property_value_length(property.get()));
    const QList<QByteArray> parts = value.split('\0');
    return parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
}

QList<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window)
{
    ReplyPointer<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
    QList<xcb_window_t> children;
    if (tree) {
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        children = QList<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
    }
    return children;
}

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
    // The clients first, so they do not complain about a vanished server.
    m_trayHost.reset();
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
    // The program checks for updates at launch: on a test desktop that check stays on this
    // machine, at an address nobody answers, and fails silently.
    environment.insert(QStringLiteral("QUILLORNA_APPCAST_URL"), QStringLiteral("http://127.0.0.1:9/appcast.xml"));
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
    // The server switches the keyboard's keymap to the synthetic keyboard's at its first
    // key, and Openbox answers that switch by dropping and taking again every key binding
    // of its own: a test's first key (Alt+F4, say) could slip through to the window in
    // between. One key before Openbox runs makes that switch while nobody listens.
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")})) {
        m_reason = QStringLiteral("on display %1: xdotool could not press a key").arg(m_display);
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
    const Connection connection = connectTo(m_display);
    return connection && !xcb_connection_has_error(connection.get());
}

bool DesktopSession::windowManagerAnnouncedItself() const
{
    // A compliant window manager announces itself on the root window.
    const Connection connection = connectTo(m_display);
    if (!connection || xcb_connection_has_error(connection.get())) {
        return false;
    }
    const xcb_atom_t atom = atomNamed(connection.get(), "_NET_SUPPORTING_WM_CHECK");
    if (atom == XCB_ATOM_NONE) {
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    ReplyPointer<xcb_get_property_reply_t> property(
        xcb_get_property_reply(
            connection.get(), xcb_get_property(connection.get(), 0, root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    return property && xcb_get_property_value_length(property.get()) == 4;
}

bool DesktopSession::startTrayHost()
{
    if (!programExists(QStringLiteral("trayer"))) {
        m_reason = QStringLiteral("trayer is not installed");
        m_programMissing = true;
        return false;
    }
    const auto ownsTheTray = [this] {
        const Connection connection = connectTo(m_display);
        if (!connection || xcb_connection_has_error(connection.get())) {
            return false;
        }
        const xcb_atom_t selection = atomNamed(connection.get(), "_NET_SYSTEM_TRAY_S0");
        ReplyPointer<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(
                connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr),
            &std::free);
        return owner && owner->owner != XCB_WINDOW_NONE;
    };
    m_trayHost = std::make_unique<ServiceProcess>(QStringLiteral("trayer"),
        QStringList {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
            QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
            QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
            QStringLiteral("--transparent"), QStringLiteral("false"), QStringLiteral("--tint"),
            QStringLiteral("0x303036")},
        environment());
    if (!m_trayHost->start(ownsTheTray, std::chrono::seconds(20))) {
        m_reason = QStringLiteral("the tray did not start: ") + m_trayHost->errorText();
        return false;
    }
    return true;
}

std::optional<QRect> DesktopSession::embeddedWindowGeometry(const QString& windowClass) const
{
    const Connection connection = connectTo(m_display);
    if (!connection || xcb_connection_has_error(connection.get())) {
        return std::nullopt;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    // Breadth first below the root's own children. An embedded window sits inside a window
    // of another program (the tray's); one of the program's own windows the window manager
    // framed sits inside a frame that has no class, and is not what is looked for.
    struct Candidate {
        xcb_window_t window;
        bool insideAnotherProgram;
    };
    QList<Candidate> pending;
    for (const xcb_window_t topLevel : childrenOf(connection.get(), root)) {
        for (const xcb_window_t child : childrenOf(connection.get(), topLevel)) {
            pending.append({child, false});
        }
    }
    while (!pending.isEmpty()) {
        const auto [window, insideAnotherProgram] = pending.takeFirst();
        const QString classOfWindow = windowClassOf(connection.get(), window);
        if (insideAnotherProgram && classOfWindow == windowClass && isViewable(connection.get(), window)) {
            ReplyPointer<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(connection.get(), xcb_get_geometry(connection.get(), window), nullptr),
                &std::free);
            ReplyPointer<xcb_translate_coordinates_reply_t> position(
                xcb_translate_coordinates_reply(
                    connection.get(), xcb_translate_coordinates(connection.get(), window, root, 0, 0), nullptr),
                &std::free);
            if (geometry && position) {
                return QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
            }
        }
        const bool childrenInsideAnotherProgram
            = insideAnotherProgram || (!classOfWindow.isEmpty() && classOfWindow != windowClass);
        for (const xcb_window_t child : childrenOf(connection.get(), window)) {
            pending.append({child, childrenInsideAnotherProgram});
        }
    }
    return std::nullopt;
}

std::optional<QString> DesktopSession::activeWindowTitle() const
{
    QString title;
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}, &title)) {
        return std::nullopt;
    }
    return title.trimmed();
}

std::optional<QString> DesktopSession::activeWindowClass() const
{
    QString window;
    if (!run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &window)) {
        return std::nullopt;
    }
    bool isNumber = false;
    const xcb_window_t id = window.trimmed().toUInt(&isNumber);
    const Connection connection = connectTo(m_display);
    if (!isNumber || !connection || xcb_connection_has_error(connection.get())) {
        return std::nullopt;
    }
    return windowClassOf(connection.get(), id);
}

QImage DesktopSession::grabScreen() const
{
    const Connection connection = connectTo(m_display);
    if (!connection || xcb_connection_has_error(connection.get())) {
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    ReplyPointer<xcb_get_image_reply_t> image(
        xcb_get_image_reply(connection.get(),
            xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels,
                screen->height_in_pixels, ~0u),
            nullptr),
        &std::free);
    // The private server runs at depth 24, 32 bits per pixel.
    if (!image || image->depth != 24) {
        return {};
    }
    return QImage(
        xcb_get_image_data(image.get()), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32)
        .copy();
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
