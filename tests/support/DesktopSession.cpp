#include "support/DesktopSession.h"

#include <QProcess>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace testing_support {
namespace {

DesktopSession* sharedSession = nullptr;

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
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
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

    // -displayfd 1: the server picks a free display and writes its number to standard output.
    m_server = std::make_unique<ServiceProcess>(QStringLiteral("Xvfb"),
        QStringList {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")},
        ServiceProcess::privateEnvironment(m_root.path()));
    static const QRegularExpression displayLine(QStringLiteral("^(\\d+)$"), QRegularExpression::MultilineOption);
    const bool serverReady = m_server->start(
        [&] {
            const QRegularExpressionMatch match = displayLine.match(QString::fromLocal8Bit(m_server->output()));
            if (match.hasMatch()) {
                m_display = QStringLiteral(":") + match.captured(1);
            }
            return match.hasMatch();
        },
        std::chrono::seconds(20));
    if (!serverReady) {
        m_reason = m_server->errorText();
        return false;
    }

    m_windowManager = std::make_unique<ServiceProcess>(
        QStringLiteral("openbox"), QStringList {QStringLiteral("--sm-disable")}, environment());
    if (!m_windowManager->start([this] { return windowManagerIsReady(); }, std::chrono::seconds(20))) {
        m_reason = m_windowManager->errorText();
        return false;
    }
    m_running = true;
    return true;
}

bool DesktopSession::windowManagerIsReady() const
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
