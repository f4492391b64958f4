// A Secret Service that stands in for the desktop's keyring: it owns "org.freedesktop.secrets" on
// the session bus of DBUS_SESSION_BUS_ADDRESS and, by the mode it is in, drops every call made to
// it (a keyring stuck behind a prompt or hung), answers each with an error (a keyring that fails),
// or hands each to the keyring on the bus of DW_FORWARD_BUS_ADDRESS and passes its answer back
// after a delay (a slow keyring). It starts silent; a line "silent", "fail" or "forward <ms>" on its
// standard input changes the mode for the calls that come after it. It writes "ready" once it owns
// the name, "mode" once a change is in force and "call <member>" for each call it receives, a
// line each, and ends when its standard input closes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <string>

namespace {

enum class Mode { Silent, Fail, Forward };

struct Service
{
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    GDBusConnection* keyring = nullptr; // the keyring's bus, in forward mode
    Mode mode = Mode::Silent;
    guint delay = 0;
};

Service s_service;

void say(const char* text, const char* detail = nullptr)
{
    std::printf(detail ? "%s %s\n" : "%s\n", text, detail);
    std::fflush(stdout);
}

struct Answer
{
    GDBusMessage* call;
    GDBusMessage* reply;
};

gboolean sendAnswer(gpointer data)
{
    auto* answer = static_cast<Answer*>(data);
    GError* error = nullptr;
    GDBusMessage* back = g_dbus_message_copy(answer->reply, &error);
    if (back) {
        g_dbus_message_set_reply_serial(back, g_dbus_message_get_serial(answer->call));
        g_dbus_message_set_destination(back, g_dbus_message_get_sender(answer->call));
        g_dbus_message_set_sender(back, nullptr);
        g_dbus_connection_send_message(s_service.bus, back, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(back);
    }
    g_clear_error(&error);
    g_object_unref(answer->call);
    g_object_unref(answer->reply);
    delete answer;
    return G_SOURCE_REMOVE;
}

void keyringAnswered(GObject*, GAsyncResult* result, gpointer data)
{
    auto* call = static_cast<GDBusMessage*>(data);
    GError* error = nullptr;
    GDBusMessage* reply = g_dbus_connection_send_message_with_reply_finish(s_service.keyring, result, &error);
    if (!reply) {
        reply = g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.Failed",
                                                        error ? error->message : "no answer");
    }
    g_clear_error(&error);
    g_timeout_add(s_service.delay, sendAnswer, new Answer{call, reply});
}

// On the main loop: what one call receives, by the mode.
gboolean handleCall(gpointer data)
{
    auto* call = static_cast<GDBusMessage*>(data);
    say("call", g_dbus_message_get_member(call) ? g_dbus_message_get_member(call) : "");
    switch (s_service.mode) {
    case Mode::Silent:
        g_object_unref(call);
        break;
    case Mode::Fail: {
        GDBusMessage* failure = g_dbus_message_new_method_error_literal(
            call, "org.freedesktop.DBus.Error.Failed", "The keyring failed (a test keyring that fails every call)");
        g_dbus_connection_send_message(s_service.bus, failure, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        g_object_unref(failure);
        g_object_unref(call);
        break;
    }
    case Mode::Forward: {
        GError* error = nullptr;
        GDBusMessage* onward = g_dbus_message_copy(call, &error);
        g_clear_error(&error);
        g_dbus_message_set_sender(onward, nullptr);
        g_dbus_message_set_destination(onward, "org.freedesktop.secrets");
        g_dbus_connection_send_message_with_reply(s_service.keyring, onward, G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1,
                                                  nullptr, nullptr, keyringAnswered, call);
        g_object_unref(onward);
        break;
    }
    }
    return G_SOURCE_REMOVE;
}

// On GDBus's own thread: every call is taken from there to the main loop.
GDBusMessage* takeCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    g_idle_add(handleCall, message);
    return nullptr;
}

gboolean readCommand(GIOChannel* channel, GIOCondition, gpointer)
{
    gchar* line = nullptr;
    gsize length = 0;
    if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_main_loop_quit(s_service.loop);
        return G_SOURCE_REMOVE;
    }
    const std::string command = g_strstrip(line);
    g_free(line);
    if (command == "silent") {
        s_service.mode = Mode::Silent;
    } else if (command == "fail") {
        s_service.mode = Mode::Fail;
    } else if (command.rfind("forward ", 0) == 0 && s_service.keyring) {
        s_service.delay = guint(std::strtoul(command.c_str() + 8, nullptr, 10));
        s_service.mode = Mode::Forward;
    } else {
        std::fprintf(stderr, "silent-secret-service: cannot follow \"%s\"\n", command.c_str());
        return G_SOURCE_CONTINUE;
    }
    say("mode");
    return G_SOURCE_CONTINUE;
}

} // namespace

int main()
{
    GError* error = nullptr;
    s_service.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!s_service.bus) {
        std::fprintf(stderr, "silent-secret-service: %s\n", error->message);
        return 1;
    }
    if (const char* keyring = std::getenv("DW_FORWARD_BUS_ADDRESS"); keyring && *keyring) {
        s_service.keyring =
            g_dbus_connection_new_for_address_sync(keyring,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        g_clear_error(&error);
    }
    constexpr guint32 kDoNotQueue = 4;
    GVariant* reply = g_dbus_connection_call_sync(s_service.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.secrets", kDoNotQueue),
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
    s_service.loop = g_main_loop_new(nullptr, FALSE);
    g_dbus_connection_add_filter(s_service.bus, takeCalls, nullptr, nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), readCommand, nullptr);
    say("ready");
    g_main_loop_run(s_service.loop);
    g_io_channel_unref(input);
    g_main_loop_unref(s_service.loop);
    if (s_service.keyring)
        g_object_unref(s_service.keyring);
    g_object_unref(s_service.bus);
    return 0;
}
