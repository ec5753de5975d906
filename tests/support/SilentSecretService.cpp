// GLib first: its headers use "signals" as a name, which Qt defines as a macro.
#include <gio/gio.h>
#include <glib.h>

#include "support/SilentSecretService.h"

namespace testing_support {
namespace {

// Runs on GDBus's worker thread, hence the atomic counter. A filter owns the message it is given:
// returning it passes it on, while releasing it and returning null drops it, so the caller gets no
// reply.
GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer unanswered)
{
    // Replies must pass, or start() would never receive the answer to its own RequestName call.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        ++*static_cast<std::atomic<int>*>(unanswered);
        g_object_unref(message);
        return nullptr;
    }
    return message;
}

}  // namespace

bool SilentSecretService::start(const QByteArray& busAddress)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(busAddress.constData(),
        GDBusConnectionFlags(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        m_errorText = QString::fromUtf8(error->message);
        g_error_free(error);
        return false;
    }
    // Kept before the name is requested, so that the destructor also closes the connection when a
    // later step fails.
    m_connection = connection;
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    // Installed before the name is requested; otherwise GDBus itself could answer an early call
    // with an error.
    m_filter = g_dbus_connection_add_filter(connection, dropCalls, &m_unanswered, nullptr);
    // 0x4: do not queue; the name is ours at once or not at all.
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", 0x4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (!reply) {
        m_errorText = QString::fromUtf8(error->message);
        g_error_free(error);
        return false;
    }
    guint32 outcome = 0;
    g_variant_get(reply, "(u)", &outcome);
    g_variant_unref(reply);
    // 1: the primary owner.
    if (outcome != 1) {
        m_errorText
            = QStringLiteral("the name org.freedesktop.secrets is taken (RequestName answered %1)").arg(outcome);
        return false;
    }
    return true;
}

SilentSecretService::~SilentSecretService()
{
    if (!m_connection) {
        return;
    }
    auto* connection = static_cast<GDBusConnection*>(m_connection);
    // The filter holds a pointer to m_unanswered, so it is removed before that member goes away.
    if (m_filter != 0) {
        g_dbus_connection_remove_filter(connection, m_filter);
    }
    // Closing the connection also makes the bus release the name.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

}  // namespace testing_support
