// A Secret Service that never answers: it owns "org.freedesktop.secrets" on the session bus of
// DBUS_SESSION_BUS_ADDRESS and drops every call made to it, as a keyring stuck behind a prompt or
// hung does. It writes "ready" once it owns the name and "call <member>" for each call it drops,
// a line each, and ends when its standard input closes.

#include <cstdio>
#include <gio/gio.h>

namespace {

GDBusMessage* dropCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    std::printf("call %s\n", g_dbus_message_get_member(message) ? g_dbus_message_get_member(message) : "");
    std::fflush(stdout);
    g_object_unref(message);
    return nullptr;
}

} // namespace

int main()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "silent-secret-service: %s\n", error->message);
        return 1;
    }
    constexpr guint32 kDoNotQueue = 4;
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.secrets", kDoNotQueue),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    constexpr guint32 kPrimaryOwner = 1;
    if (result != kPrimaryOwner) {
        std::fprintf(stderr, "silent-secret-service: the name is not ours (%s)\n", error ? error->message : "taken");
        return 1;
    }
    g_dbus_connection_add_filter(bus, dropCalls, nullptr, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    g_object_unref(bus);
    return 0;
}
