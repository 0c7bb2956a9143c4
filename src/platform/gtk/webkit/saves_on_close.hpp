#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace tarion2::platform::gtk::webkit {

// The window as the save-and-close policy sees it: close requests (the close box, the page's
// window.close(), a signal) go to `close_requested` instead of closing it, and it is hidden or
// shown again as the policy says.
class WindowWhileSaving {
public:
    WindowWhileSaving(GtkWindow* window, std::function<void()> close_requested);
    WindowWhileSaving(const WindowWhileSaving&) = delete;
    WindowWhileSaving& operator=(const WindowWhileSaving&) = delete;

    void hide();
    // Restored and in front, also when it was minimised before it was hidden.
    void show();

private:
    GtkWindow* window_;
    std::function<void()> close_requested_;
};

} // namespace tarion2::platform::gtk::webkit
