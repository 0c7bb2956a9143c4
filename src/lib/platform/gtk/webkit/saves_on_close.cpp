#include "saves_on_close.hpp"

#include <utility>

namespace tarion2::platform::gtk::webkit {

SavesOnClose::SavesOnClose(GtkWindow* window) : window_(window) {
    g_signal_connect_swapped(window, "delete-event", G_CALLBACK(+[](SavesOnClose* self) -> gboolean {
        return self->close_requested();
    }), this);
}

SavesOnClose::~SavesOnClose() {
    if (bound_timer_ != 0) {
        g_source_remove(bound_timer_);
    }
}

unsigned SavesOnClose::begin(std::function<void()> abandon) {
    running_.emplace(next_, std::move(abandon));
    return next_++;
}

void SavesOnClose::end(unsigned save) {
    running_.erase(save);
    if (closing_ && running_.empty()) {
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
        auto* saves = static_cast<SavesOnClose*>(self);
        saves->bound_timer_ = 0;
        g_warning("%zu save(s) did not end within %u s of closing; abandoned", saves->running_.size(), bound_seconds);
        for (auto& [save, abandon] : std::exchange(saves->running_, {})) {
            abandon();
        }
        saves->close_now();
        return G_SOURCE_REMOVE;
    }, this);
    return true;
}

void SavesOnClose::close_now() {
    if (!closing_) {
        return;
    }
    closing_ = false;
    if (bound_timer_ != 0) {
        g_source_remove(bound_timer_);
        bound_timer_ = 0;
    }
    // Destroying the window deletes this object: first leave the handler that called us.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer window) {
        gtk_widget_destroy(GTK_WIDGET(window));
        return G_SOURCE_REMOVE;
    }, g_object_ref(window_), g_object_unref);
}

} // namespace tarion2::platform::gtk::webkit
