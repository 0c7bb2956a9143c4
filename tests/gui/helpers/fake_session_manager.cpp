// A stand-in for the desktop's session manager (org.gnome.SessionManager) on the test's private
// session bus, as GTK 3 talks to it when a program inhibits the session's end: it notes each
// Inhibit and Uninhibit on standard error, one line each, and starts the program once it owns
// the manager's name, exiting with the program's exit status.
//   session-manager: inhibit <cookie> <flags> <toplevel xid> <app id> <reason>
//   session-manager: uninhibit <cookie>
// Usage: tarion2-fake-session-manager -- <program> [args...]
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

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

struct Manager {
    char** program = nullptr;
    GMainLoop* loop = nullptr;
    guint32 next_cookie = 1;
    int exit_status = 1;
};

Manager manager;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
    if (g_strcmp0(method, "Inhibit") == 0) {
        const char* app_id = nullptr;
        const char* reason = nullptr;
        guint32 xid = 0;
        guint32 flags = 0;
        g_variant_get(parameters, "(&su&su)", &app_id, &xid, &reason, &flags);
        const guint32 cookie = manager.next_cookie++;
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

void on_program_exit(GPid pid, gint status, gpointer) {
    g_spawn_close_pid(pid);
    manager.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    g_main_loop_quit(manager.loop);
}

void on_name_acquired(GDBusConnection*, const char*, gpointer) {
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, manager.program, nullptr, static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &pid, &error)) {
        std::fprintf(stderr, "fake session manager: cannot start %s: %s\n", manager.program[0], error->message);
        std::exit(1);
    }
    g_child_watch_add(pid, on_program_exit, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || g_strcmp0(argv[1], "--") != 0) {
        std::fprintf(stderr, "usage: %s -- <program> [args...]\n", argv[0]);
        return 2;
    }
    manager.program = argv + 2;
    manager.loop = g_main_loop_new(nullptr, FALSE);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        std::fprintf(stderr, "fake session manager: no session bus\n");
        return 1;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", node->interfaces[0], &vtable, nullptr, nullptr,
                                      nullptr);
    g_bus_own_name_on_connection(bus, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE, on_name_acquired,
                                 nullptr, nullptr, nullptr);
    g_main_loop_run(manager.loop);
    return manager.exit_status;
}
