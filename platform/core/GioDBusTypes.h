#pragma once
// GLib registers a type at its first use, and two threads that first use GIO's D-Bus types at once
// can deadlock each other: one sets up a class that needs GDBusConnection's type (the keyring's
// service, a D-Bus proxy) while holding GLib's class lock, the other registers that type (the
// desktop's settings through dconf) and waits for the same lock. Seen with the preferences window
// reading the desktop's proxy while a worker asked the keyring for the accounts: both stopped for
// good. Every piece of ours that reaches GIO's D-Bus (the keyring, the desktop's settings, the
// address book) calls this first, so that the types are registered before any class set-up of
// theirs can hold the lock.
//
//     dw::registerGioDBusTypes();
//     GSettings* settings = g_settings_new("org.gnome.system.proxy");
//
// Header only, for the targets that link GIO. Any thread; nothing to do after the first call.

#include <gio/gio.h>

namespace dw {

inline void registerGioDBusTypes()
{
    static const bool registered = [] {
        g_type_ensure(G_TYPE_DBUS_CONNECTION);
        // Set up once and kept for the process: a D-Bus proxy's class set-up is where the
        // deadlock was seen.
        g_type_class_ref(G_TYPE_DBUS_PROXY);
        return true;
    }();
    (void)registered;
}

} // namespace dw
