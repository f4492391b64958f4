// A Secret Service that stands in for the desktop's keyring: it owns "org.freedesktop.secrets" on
// the session bus of DBUS_SESSION_BUS_ADDRESS and, by the mode it is in, drops every call made to
// it (a keyring stuck behind a prompt or hung), answers each with an error (a keyring that fails),
// or hands each to the keyring on the bus of DW_FORWARD_BUS_ADDRESS and passes its answer back
// after a delay (a slow keyring; with a member named, only that member's calls are late; spread over
// members, each program that calls gets the next member of the list as its late one), or holds
// the answers to one member's calls, or to every call, back until told to let them go (a keyring
// slow beyond any limit, for as long as a test needs). Locked,
// it hands the calls on too but shows every item locked, unlocks none and gives no secret; told
// to die at a member, it leaves the bus the moment a call of that member comes, unanswered, and
// joins it again (a keyring that crashes at that call and is started again); absent, it gives its
// name up, as a desktop whose keyring does not run. It starts silent; a line "silent", "fail",
// "forward <ms> [member]", "spread <ms> <member>,<member>...", "hold [member]", "locked", "die
// <member>" or "absent" on its standard input changes the mode for the calls that come after it
// (any but "absent" takes the name back); "release" sends the answers held back and forwards
// every call from then on; "let go" sends the answers held back (and those of the calls held now
// that the keyring has not answered yet) and holds those of the calls that come after it. It
// writes "ready" once it owns the name, "mode" once a change is
// in force, "call <member>" for each call it receives and "late <member>" for each answer it holds
// back, a line each, and ends when its standard input closes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum class Mode { Silent, Fail, Forward, Hold, Locked, Die, Absent };

// The delay of an answer held back until "release".
constexpr guint kHeld = G_MAXUINT;

struct Answer
{
    GDBusMessage* call;
    GDBusMessage* reply;
};

struct Service
{
    GMainLoop* loop = nullptr;
    GDBusConnection* bus = nullptr;
    GDBusConnection* keyring = nullptr; // the keyring's bus, in forward mode
    Mode mode = Mode::Silent;
    guint delay = 0;
    std::string member;              // forward: the only member whose calls are late; die: the member it dies at
    std::vector<std::string> spread; // spread: the members handed out, in turn
    std::map<std::string, std::string> lateMembers; // spread: each caller's late member
    std::vector<Answer*> held;                      // hold: the answers held back
    unsigned releases = 0;                          // how many times the held answers were let go
    bool owner = false;                             // owns "org.freedesktop.secrets"
};

Service s_service;

void say(const char* text, const char* detail = nullptr)
{
    std::printf(detail ? "%s %s\n" : "%s\n", text, detail);
    std::fflush(stdout);
}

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

// A call handed to the keyring, with how its answer goes back.
struct Forwarded
{
    GDBusMessage* call;
    guint delay;
    bool locked;
    unsigned releases = s_service.releases; // as the call came: held only until the next release
};

bool isMember(GDBusMessage* message, const char* member)
{
    const char* name = g_dbus_message_get_member(message);
    return name && std::strcmp(name, member) == 0;
}

// The keyring's answer as a locked keyring gives it: every item found is locked, and every item
// and collection says it is.
void showLocked(GDBusMessage* call, GDBusMessage* reply)
{
    GVariant* body = g_dbus_message_get_body(reply);
    if (!body || g_dbus_message_get_message_type(reply) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN)
        return;
    if (isMember(call, "SearchItems") && g_variant_is_of_type(body, G_VARIANT_TYPE("(aoao)"))) {
        GVariantBuilder paths;
        g_variant_builder_init(&paths, G_VARIANT_TYPE("ao"));
        for (gsize list = 0; list < 2; ++list) {
            GVariant* found = g_variant_get_child_value(body, list);
            GVariantIter iter;
            const gchar* path = nullptr;
            g_variant_iter_init(&iter, found);
            while (g_variant_iter_next(&iter, "&o", &path))
                g_variant_builder_add(&paths, "o", path);
            g_variant_unref(found);
        }
        g_dbus_message_set_body(
            reply, g_variant_new("(@aoao)", g_variant_new_array(G_VARIANT_TYPE_OBJECT_PATH, nullptr, 0), &paths));
    } else if (isMember(call, "GetAll") && g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        GVariant* all = g_variant_get_child_value(body, 0);
        GVariantIter iter;
        const gchar* name = nullptr;
        GVariant* value = nullptr;
        g_variant_iter_init(&iter, all);
        while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
            if (std::strcmp(name, "Locked") == 0)
                g_variant_builder_add(&properties, "{sv}", name, g_variant_new_boolean(TRUE));
            else
                g_variant_builder_add(&properties, "{sv}", name, value);
            g_variant_unref(value);
        }
        g_variant_unref(all);
        g_dbus_message_set_body(reply, g_variant_new("(a{sv})", &properties));
    }
}

void keyringAnswered(GObject*, GAsyncResult* result, gpointer data)
{
    auto* forwarded = static_cast<Forwarded*>(data);
    GDBusMessage* call = forwarded->call;
    GError* error = nullptr;
    GDBusMessage* reply = g_dbus_connection_send_message_with_reply_finish(s_service.keyring, result, &error);
    if (!reply) {
        reply = g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.Failed",
                                                        error ? error->message : "no answer");
    }
    g_clear_error(&error);
    if (forwarded->locked)
        showLocked(call, reply);
    if (forwarded->delay == kHeld && s_service.mode == Mode::Hold && forwarded->releases == s_service.releases)
        s_service.held.push_back(new Answer{call, reply});
    else
        g_timeout_add(forwarded->delay == kHeld ? 0 : forwarded->delay, sendAnswer, new Answer{call, reply});
    delete forwarded;
}

void answer(GDBusMessage* call, GDBusMessage* reply)
{
    g_dbus_connection_send_message(s_service.bus, reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    g_object_unref(reply);
    g_object_unref(call);
}

void forward(GDBusMessage* call, guint delay, bool locked)
{
    GError* error = nullptr;
    GDBusMessage* onward = g_dbus_message_copy(call, &error);
    g_clear_error(&error);
    g_dbus_message_set_sender(onward, nullptr);
    g_dbus_message_set_destination(onward, "org.freedesktop.secrets");
    g_dbus_connection_send_message_with_reply(s_service.keyring, onward, G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr,
                                              nullptr, keyringAnswered, new Forwarded{call, delay, locked});
    g_object_unref(onward);
}

bool ownName(bool own);
void leaveAndComeBack();

// On the main loop: what one call receives, by the mode.
gboolean handleCall(gpointer data)
{
    auto* call = static_cast<GDBusMessage*>(data);
    say("call", g_dbus_message_get_member(call) ? g_dbus_message_get_member(call) : "");
    switch (s_service.mode) {
    case Mode::Silent:
        g_object_unref(call);
        break;
    case Mode::Fail:
        answer(call,
               g_dbus_message_new_method_error_literal(call, "org.freedesktop.DBus.Error.Failed",
                                                       "The keyring failed (a test keyring that fails every call)"));
        break;
    case Mode::Forward: {
        std::string late = s_service.member;
        if (!s_service.spread.empty()) {
            const char* sender = g_dbus_message_get_sender(call);
            auto [assigned, isNew] = s_service.lateMembers.try_emplace(sender ? sender : "", std::string());
            if (isNew)
                assigned->second = s_service.spread[(s_service.lateMembers.size() - 1) % s_service.spread.size()];
            late = assigned->second;
        }
        const bool isLate = s_service.delay > 0 && (late.empty() || isMember(call, late.c_str()));
        if (isLate)
            say("late", g_dbus_message_get_member(call) ? g_dbus_message_get_member(call) : "");
        forward(call, isLate ? s_service.delay : 0, false);
        break;
    }
    case Mode::Hold:
        if (s_service.member.empty() || isMember(call, s_service.member.c_str())) {
            say("late", g_dbus_message_get_member(call) ? g_dbus_message_get_member(call) : "");
            forward(call, kHeld, false);
        } else {
            forward(call, 0, false);
        }
        break;
    case Mode::Locked:
        if (isMember(call, "Unlock")) {
            // Nothing unlocked, and no prompt: a keyring that will not be unlocked now.
            GDBusMessage* reply = g_dbus_message_new_method_reply(call);
            g_dbus_message_set_body(
                reply, g_variant_new("(@aoo)", g_variant_new_array(G_VARIANT_TYPE_OBJECT_PATH, nullptr, 0), "/"));
            answer(call, reply);
        } else if (isMember(call, "GetSecrets") || isMember(call, "GetSecret")) {
            answer(call, g_dbus_message_new_method_error_literal(call, "org.freedesktop.Secret.Error.IsLocked",
                                                                 "The collection is locked"));
        } else {
            forward(call, 0, true);
        }
        break;
    case Mode::Die:
        if (isMember(call, s_service.member.c_str())) {
            // Gone with the call unanswered (the bus tells the caller that its keyring left), and
            // back as a keyring started again, which dies again at the next such call.
            g_object_unref(call);
            leaveAndComeBack();
            say("died");
            break;
        }
        forward(call, 0, false);
        break;
    case Mode::Absent:
        g_object_unref(call);
        break;
    }
    return G_SOURCE_REMOVE;
}

// Owns "org.freedesktop.secrets", or gives it up; false when the bus refused.
bool ownName(bool own)
{
    if (own == s_service.owner)
        return true;
    GError* error = nullptr;
    constexpr guint32 kDoNotQueue = 4;
    GVariant* reply =
        own ? g_dbus_connection_call_sync(s_service.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "RequestName",
                                          g_variant_new("(su)", "org.freedesktop.secrets", kDoNotQueue),
                                          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error)
            : g_dbus_connection_call_sync(s_service.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "ReleaseName",
                                          g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
                                          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    constexpr guint32 kPrimaryOwner = 1;
    constexpr guint32 kReleased = 1;
    if (own ? result != kPrimaryOwner : result != kReleased) {
        std::fprintf(stderr, "silent-secret-service: the name %s (%s)\n", own ? "is not ours" : "stays ours",
                     error ? error->message : "refused");
        g_clear_error(&error);
        return false;
    }
    s_service.owner = own;
    return true;
}

// On GDBus's own thread: every call is taken from there to the main loop.
GDBusMessage* takeCalls(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer)
{
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
        return message;
    g_idle_add(handleCall, message);
    return nullptr;
}

// A connection of its own to the session bus, whose calls come to handleCall; null when the bus
// cannot be reached.
GDBusConnection* connectToTheBus()
{
    GError* error = nullptr;
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(std::getenv("DBUS_SESSION_BUS_ADDRESS"),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    if (!bus) {
        std::fprintf(stderr, "silent-secret-service: %s\n", error->message);
        g_clear_error(&error);
        return nullptr;
    }
    g_dbus_connection_add_filter(bus, takeCalls, nullptr, nullptr);
    return bus;
}

// Leaves the bus, which answers the calls it holds for the service as a keyring gone, and joins it
// again under the name. The keyring's bus stays, and with it the sessions opened through it.
void leaveAndComeBack()
{
    g_dbus_connection_close_sync(s_service.bus, nullptr, nullptr);
    g_object_unref(s_service.bus);
    s_service.owner = false;
    s_service.bus = connectToTheBus();
    if (!s_service.bus || !ownName(true))
        g_main_loop_quit(s_service.loop);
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
    const bool forwarding = s_service.keyring != nullptr;
    if (command == "silent") {
        s_service.mode = Mode::Silent;
    } else if (command == "fail") {
        s_service.mode = Mode::Fail;
    } else if (command.rfind("forward ", 0) == 0 && forwarding) {
        const std::string rest = command.substr(8);
        const std::string::size_type space = rest.find(' ');
        s_service.delay = guint(std::strtoul(rest.c_str(), nullptr, 10));
        s_service.member = space == std::string::npos ? std::string() : rest.substr(space + 1);
        s_service.spread.clear();
        s_service.mode = Mode::Forward;
    } else if (command.rfind("spread ", 0) == 0 && forwarding && command.find(' ', 7) != std::string::npos) {
        const std::string rest = command.substr(7);
        s_service.delay = guint(std::strtoul(rest.c_str(), nullptr, 10));
        s_service.member.clear();
        s_service.spread.clear();
        s_service.lateMembers.clear();
        std::istringstream members(rest.substr(rest.find(' ') + 1));
        for (std::string member; std::getline(members, member, ',');)
            s_service.spread.push_back(member);
        s_service.mode = Mode::Forward;
    } else if ((command == "hold" || command.rfind("hold ", 0) == 0) && forwarding) {
        s_service.member = command == "hold" ? std::string() : command.substr(5);
        s_service.mode = Mode::Hold;
    } else if ((command == "release" || command == "let go") && forwarding) {
        if (command == "release") {
            s_service.delay = 0;
            s_service.member.clear();
            s_service.spread.clear();
            s_service.mode = Mode::Forward;
        }
        ++s_service.releases;
        for (Answer* answer : s_service.held)
            g_idle_add(sendAnswer, answer);
        s_service.held.clear();
    } else if (command == "locked" && forwarding) {
        s_service.mode = Mode::Locked;
    } else if (command.rfind("die ", 0) == 0 && forwarding) {
        s_service.member = command.substr(4);
        s_service.mode = Mode::Die;
    } else if (command == "absent") {
        s_service.mode = Mode::Absent;
    } else {
        std::fprintf(stderr, "silent-secret-service: cannot follow \"%s\"\n", command.c_str());
        return G_SOURCE_CONTINUE;
    }
    if (!ownName(s_service.mode != Mode::Absent))
        return G_SOURCE_CONTINUE;
    say("mode");
    return G_SOURCE_CONTINUE;
}

} // namespace

int main()
{
    GError* error = nullptr;
    s_service.bus = connectToTheBus();
    if (!s_service.bus)
        return 1;
    if (const char* keyring = std::getenv("DW_FORWARD_BUS_ADDRESS"); keyring && *keyring) {
        s_service.keyring =
            g_dbus_connection_new_for_address_sync(keyring,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, &error);
        g_clear_error(&error);
    }
    if (!ownName(true))
        return 1;
    s_service.loop = g_main_loop_new(nullptr, FALSE);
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
