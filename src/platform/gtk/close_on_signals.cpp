#include "close_on_signals.hpp"

#include <glib-unix.h>

#include <array>
#include <csignal>

namespace tarion2::platform::gtk {

namespace {

struct Watched {
    int signal;
    const char* name;
};
constexpr std::array<Watched, 3> watched{{{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}};

} // namespace

void close_on_signals(GtkWindow* window) {
    auto* sources = new std::array<guint, watched.size()>{};
    for (std::size_t i = 0; i < watched.size(); ++i) {
        (*sources)[i] = g_unix_signal_add(watched[i].signal, +[](gpointer window_pointer) -> gboolean {
            g_message("a signal to end the program came: the window is closed, once its saves end");
            gtk_window_close(GTK_WINDOW(window_pointer));
            return G_SOURCE_CONTINUE;
        }, window);
    }
    g_signal_connect_data(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer sources_pointer) {
        for (const guint source : *static_cast<std::array<guint, watched.size()>*>(sources_pointer)) {
            g_source_remove(source);
        }
    }), sources, +[](gpointer sources_pointer, GClosure*) {
        delete static_cast<std::array<guint, watched.size()>*>(sources_pointer);
    }, GConnectFlags{});
}

} // namespace tarion2::platform::gtk
