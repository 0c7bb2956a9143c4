// A stand-in for the desktop's session manager (org.gnome.SessionManager) on the test's private
// session bus, as GTK 3 talks to it when a program inhibits the session's end: it notes each
// Inhibit and Uninhibit on standard error, one line each, and starts the program once it owns
// the manager's name, exiting with the program's exit status.
//   session-manager: inhibit <cookie> <flags> <toplevel xid> <app id> <reason>
//   session-manager: uninhibit <cookie>
// Usage: tarion2-fake-session-manager -- <program> [args...]
#include "bus_stand_in.hpp"

#include <gio/gio.h>

#include <cstdio>

namespace {

constexpr const char* introspection = R"(<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" name="app_id" direction="in"/><arg type="u" name="toplevel_xid" direction="in"/>
      <arg type="s" name="reason" direction="in"/><arg type="u" name="flags" direction="in"/>
      <arg type="u" name="inhibit_cookie" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" name="inhibit_cookie" direction="in"/></method>
  </interface>
</node>)";

guint32 next_cookie = 1;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "Inhibit") == 0) {
        const char* app_id = nullptr;
        const char* reason = nullptr;
        guint32 xid = 0;
        guint32 flags = 0;
        g_variant_get(parameters, "(&su&su)", &app_id, &xid, &reason, &flags);
        const guint32 cookie = next_cookie++;
        std::fprintf(stderr, "session-manager: inhibit %u %u %u %s %s\n", cookie, flags, xid, app_id, reason);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    } else {
        guint32 cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        std::fprintf(stderr, "session-manager: uninhibit %u\n", cookie);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || g_strcmp0(argv[1], "--") != 0) {
        std::fprintf(stderr, "usage: %s -- <program> [args...]\n", argv[0]);
        return 2;
    }
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        std::fprintf(stderr, "fake session manager: no session bus\n");
        return 1;
    }
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    return stand_in::serve_and_run(bus, introspection, "/org/gnome/SessionManager", vtable, "org.gnome.SessionManager",
                                   argv + 2);
}
