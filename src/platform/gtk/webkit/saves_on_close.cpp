#include "saves_on_close.hpp"

#include <utility>

namespace tarion2::platform::gtk::webkit {

WindowWhileSaving::WindowWhileSaving(GtkWindow* window, std::function<void()> close_requested)
    : window_(window), close_requested_(std::move(close_requested)) {
    // The handler goes with the window, and this object with it.
    g_signal_connect_swapped(window, "delete-event", G_CALLBACK(+[](WindowWhileSaving* self) -> gboolean {
        self->close_requested_();
        return TRUE; // closed, if at all, by close()
    }), this);
}

void WindowWhileSaving::hide() {
    g_debug("the window is hidden until its saves end");
    gtk_widget_hide(GTK_WIDGET(window_));
}

void WindowWhileSaving::show() {
    g_debug("the window is shown again");
    // GTK maps a window hidden while minimised minimised again.
    gtk_window_deiconify(window_);
    gtk_window_present(window_);
}

void WindowWhileSaving::close() {
    // Destroying the window deletes this object: first leave the handler that called us.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer window) {
        gtk_widget_destroy(GTK_WIDGET(window));
        return G_SOURCE_REMOVE;
    }, g_object_ref(window_), g_object_unref);
}

} // namespace tarion2::platform::gtk::webkit
