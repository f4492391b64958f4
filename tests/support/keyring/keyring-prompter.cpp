// A stand-in for the desktop's system prompter, through which gnome-keyring asks the user for a
// keyring's password: gcr's own mock prompter (libgcr-base), on the session bus of
// DBUS_SESSION_BUS_ADDRESS. It writes "name <bus name>" once it listens there (the name a
// gnome-keyring-daemon is given in GNOME_KEYRING_TEST_PROMPTER to ask it), then follows lines on its
// standard input: "password <text>" has the next prompt answered with that password, "dismiss" has
// it dismissed, "hold" has it shown and left unanswered, as by a user who has gone away (each writes
// "queued"); "asked" writes "asked" when every answer queued has been given, a prompt having come
// for each, or "waiting" while one is still to be asked for; "showing" writes "showing" while a
// prompt is shown, else "none". It ends when its standard input closes.

#include <cstdio>
#include <cstring>
#include <glib.h>
#include <string>

// libgcr-base's own header comes only with its GTK development files; these are its mock
// prompter's calls, as the library exports them.
extern "C" {
const gchar* gcr_mock_prompter_start(void);
void gcr_mock_prompter_stop(void);
void gcr_mock_prompter_expect_password_ok(const gchar* password, const gchar* first_property_name, ...);
void gcr_mock_prompter_expect_password_cancel(void);
gboolean gcr_mock_prompter_is_expecting(void);
gboolean gcr_mock_prompter_is_prompting(void);
void gcr_mock_prompter_set_delay_msec(guint delay_msec);
}

namespace {

void say(const char* text, const char* detail = nullptr)
{
    std::printf(detail ? "%s %s\n" : "%s\n", text, detail);
    std::fflush(stdout);
}

} // namespace

int main()
{
    // The mock listens on a connection of its own, on a thread of its own.
    say("name", gcr_mock_prompter_start());
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string command(line);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r'))
            command.pop_back();
        if (command.rfind("password ", 0) == 0) {
            gcr_mock_prompter_expect_password_ok(command.substr(9).c_str(), nullptr);
            say("queued");
        } else if (command == "dismiss") {
            gcr_mock_prompter_expect_password_cancel();
            say("queued");
        } else if (command == "hold") {
            // Answered only after far longer than anything waits for it.
            gcr_mock_prompter_set_delay_msec(24U * 3600U * 1000U);
            gcr_mock_prompter_expect_password_cancel();
            say("queued");
        } else if (command == "asked") {
            say(gcr_mock_prompter_is_expecting() ? "waiting" : "asked");
        } else if (command == "showing") {
            say(gcr_mock_prompter_is_prompting() ? "showing" : "none");
        } else {
            std::fprintf(stderr, "keyring-prompter: cannot follow \"%s\"\n", command.c_str());
        }
    }
    gcr_mock_prompter_stop();
    return 0;
}
