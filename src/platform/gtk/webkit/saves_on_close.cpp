#include "saves_on_close.hpp"

#include <utility>

namespace tarion2::platform::gtk::webkit {

WindowWhileSaving::WindowWhileSaving(GtkWindow* window, std::function<void()> close_requested)
    : window_(window), close_requested_(std::move(close_requested)) {
    // The handler goes with the window, and this object with it.
    g_signal_connect_swapped(window, "delete-event", G_CALLBACK(+[](WindowWhileSaving* self) -> gboolean {
        self->close_requested_();
        return TRUE; // closed, if at all, once the policy says so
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

} // namespace tarion2::platform::gtk::webkit
