// A small window that can be dragged from like a file manager's file: it offers the files
// named on its command line as a text/uri-list, copy only. The end-to-end tests drag it onto
// the program with xdotool, which makes a real X11 drag and drop. It prints "pointer-in" when
// the pointer is over it (a press from then on can start a drag), "drag-begin" when the drag
// starts, "drag-failed RESULT" when the drop did not happen (a GtkDragResult), and "drag-end"
// when it is over, and then quits.
// Usage: tarion2-drag-source X Y FILE...   (the window's position on the screen)
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<gchar*> uris;

void give_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
    gtk_selection_data_set_uris(data, uris.data());
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) {
        g_printerr("usage: %s X Y FILE...\n", argv[0]);
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        GFile* file = g_file_new_for_commandline_arg(argv[i]);
        uris.push_back(g_file_get_uri(file));
        g_object_unref(file);
    }
    uris.push_back(nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 120);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[1]), std::atoi(argv[2]));
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(area), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), area);

    GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(give_uris), nullptr);
    gtk_widget_add_events(area, GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(area, "enter-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         say("pointer-in");
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(area, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) { say("drag-begin"); }),
                     nullptr);
    g_signal_connect(area, "drag-failed",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer) -> gboolean {
                         say(("drag-failed " + std::to_string(result)).c_str());
                         return FALSE;
                     }),
                     nullptr);
    g_signal_connect(area, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer) {
                         say("drag-end");
                         gtk_main_quit();
                     }),
                     nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
