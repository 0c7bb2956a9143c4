// The engine's floor: one GTK window with one WebKit view showing the editor page, served from
// the page store over the local scheme exactly as the program serves it, and nothing else.
// Usage: tarion2-bare-view [always|never]   the engine's hardware-acceleration policy
//                                           (default: the engine's own)
#include "local_origin.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    tarion2::platform::gtk::webkit::serve_local_origin(context);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    if (argc > 1) {
        const bool never = std::strcmp(argv[1], "never") == 0;
        if (!never && std::strcmp(argv[1], "always") != 0) {
            std::fprintf(stderr, "usage: %s [always|never]\n", argv[0]);
            return 2;
        }
        webkit_settings_set_hardware_acceleration_policy(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
            never ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
