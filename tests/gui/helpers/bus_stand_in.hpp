#pragma once

// What the stand-ins for desktop services share: they serve an object on the test's private
// session bus, take the service's name, start the program under test once they own it (the
// program looks for the service at start), and end with it.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

namespace stand_in {

struct Run {
    char** program;
    GMainLoop* loop;
    int exit_status = 1;
};

// Serves `interface_xml`'s one interface at `path` with `vtable`, owns `name`, starts `program`
// once it is owned, and runs the main loop until the program ends; returns its exit status
// (128 + the signal that ended it).
inline int serve_and_run(GDBusConnection* bus, const char* interface_xml, const char* path,
                         const GDBusInterfaceVTable& vtable, const char* name, char** program) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    g_dbus_connection_register_object(bus, path, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    static Run run{program, g_main_loop_new(nullptr, FALSE)};
    g_bus_own_name_on_connection(
        bus, name, G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, gpointer) {
            GPid pid = 0;
            GError* error = nullptr;
            if (!g_spawn_async(nullptr, run.program, nullptr, static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD),
                               nullptr, nullptr, &pid, &error)) {
                std::fprintf(stderr, "stand-in: cannot start %s: %s\n", run.program[0], error->message);
                std::exit(1);
            }
            g_child_watch_add(pid, +[](GPid ended, gint status, gpointer) {
                g_spawn_close_pid(ended);
                run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                g_main_loop_quit(run.loop);
            }, nullptr);
        },
        nullptr, nullptr, nullptr);
    g_main_loop_run(run.loop);
    return run.exit_status;
}

} // namespace stand_in
