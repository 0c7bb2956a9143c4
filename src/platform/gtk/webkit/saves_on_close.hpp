#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace tarion2::platform::gtk::webkit {

// The window as the save-and-close policy sees it: close requests (the close box, the page's
// window.close(), a signal) go to `close_requested` instead of closing it, and it is hidden,
// shown again or closed, and its close timer started and stopped, as the policy says.
class WindowWhileSaving {
public:
    WindowWhileSaving(GtkWindow* window, std::function<void()> close_requested);
    ~WindowWhileSaving();
    WindowWhileSaving(const WindowWhileSaving&) = delete;
    WindowWhileSaving& operator=(const WindowWhileSaving&) = delete;

    void hide();
    void show();
    void close();
    void start_timer(std::chrono::seconds after, std::function<void()> expired);
    void stop_timer();

private:
    GtkWindow* window_;
    std::function<void()> close_requested_;
    std::function<void()> expired_;
    guint timer_ = 0;
};

} // namespace tarion2::platform::gtk::webkit
