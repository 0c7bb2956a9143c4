// A stand-in for the desktop's settings portal on the test's private session bus. It answers
// org.freedesktop.appearance color-scheme and contrast ("-" for a portal that does not know
// the key), starts the program once it owns the portal's name, takes changes as lines
// "<key> <value>" on stdin, and exits with the program's exit status.
// Usage: tarion2-fake-portal <color-scheme> <contrast> -- <program> [args...]
#include "bus_stand_in.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/><arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";
constexpr const char* object_path = "/org/freedesktop/portal/desktop";

struct Portal {
    std::map<std::string, std::string> values; // key -> number, or "-" when unknown
    GDBusConnection* bus = nullptr;
};

Portal portal;

void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &name_space, &key);
    const auto found = portal.values.find(key);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") != 0 || found == portal.values.end() ||
        found->second == "-") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                                   "Requested setting not found");
        return;
    }
    // Like the real portal's Read, the value comes wrapped in one more variant.
    const auto number = static_cast<guint32>(std::stoul(found->second));
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(number))));
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    gchar* line = nullptr;
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        return FALSE;
    }
    char key[64] = {};
    unsigned value = 0;
    if (std::sscanf(line, "%63s %u", key, &value) == 2) {
        portal.values[key] = std::to_string(value);
        g_dbus_connection_emit_signal(portal.bus, nullptr, object_path, "org.freedesktop.portal.Settings",
                                      "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", key,
                                                    g_variant_new_uint32(value)),
                                      nullptr);
    }
    g_free(line);
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5 || g_strcmp0(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: %s <color-scheme> <contrast> -- <program> [args...]\n", argv[0]);
        return 2;
    }
    portal.values = {{"color-scheme", argv[1]}, {"contrast", argv[2]}};
    portal.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (portal.bus == nullptr) {
        std::fprintf(stderr, "fake portal: no session bus\n");
        return 1;
    }
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, nullptr);
    static const GDBusInterfaceVTable vtable{on_call, nullptr, nullptr, {}};
    return stand_in::serve_and_run(portal.bus, introspection, object_path, vtable, "org.freedesktop.portal.Desktop",
                                   argv + 4);
}
