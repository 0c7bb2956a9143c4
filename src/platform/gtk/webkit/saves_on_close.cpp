#include "saves_on_close.hpp"

#include <utility>

namespace tarion2::platform::gtk::webkit {

SavesOnClose::SavesOnClose(GtkWindow* window) : window_(window) {
    g_signal_connect_swapped(window, "delete-event", G_CALLBACK(+[](SavesOnClose* self) -> gboolean {
        return self->close_requested();
    }), this);
}

SavesOnClose::~SavesOnClose() {
    stop_bound_timer();
}

unsigned SavesOnClose::begin(std::function<void()> abandon) {
    running_.emplace(next_, std::move(abandon));
    return next_++;
}

void SavesOnClose::end(unsigned save, bool saved) {
    running_.erase(save);
    if (!closing_) {
        return;
    }
    if (!saved) {
        reopen();
    } else if (running_.empty()) {
        close_now();
    }
}

// True keeps the window: it is hidden instead, until the last save ends.
bool SavesOnClose::close_requested() {
    if (running_.empty()) {
        return false;
    }
    g_debug("the window closes once %zu save(s) end", running_.size());
    closing_ = true;
    gtk_widget_hide(GTK_WIDGET(window_));
    bound_timer_ = g_timeout_add_seconds(bound_seconds, +[](gpointer self) {
        static_cast<SavesOnClose*>(self)->bound_timer_ = 0;
        static_cast<SavesOnClose*>(self)->abandon_running();
        return G_SOURCE_REMOVE;
    }, this);
    return true;
}

void SavesOnClose::abandon_running() {
    g_warning("%zu save(s) did not end within %u s of closing the window; abandoned", running_.size(), bound_seconds);
    for (auto& [save, abandon] : std::exchange(running_, {})) {
        abandon();
    }
    reopen();
}

void SavesOnClose::reopen() {
    if (!closing_) {
        return;
    }
    g_debug("a save failed after the window was closed; it is shown again");
    closing_ = false;
    stop_bound_timer();
    gtk_window_present(window_);
}

void SavesOnClose::close_now() {
    closing_ = false;
    stop_bound_timer();
    // Destroying the window deletes this object: first leave the handler that called us.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer window) {
        gtk_widget_destroy(GTK_WIDGET(window));
        return G_SOURCE_REMOVE;
    }, g_object_ref(window_), g_object_unref);
}

void SavesOnClose::stop_bound_timer() {
    if (bound_timer_ != 0) {
        g_source_remove(bound_timer_);
        bound_timer_ = 0;
    }
}

} // namespace tarion2::platform::gtk::webkit
