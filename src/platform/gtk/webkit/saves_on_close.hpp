#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>

namespace tarion2::platform::gtk::webkit {

// Closing the window while a save is being written hides the window and lets the save finish
// before the window goes (and with it the process). A save that fails meanwhile, or is still
// running after `bound_seconds`, brings the window back: the page still holds the edits, so
// the player sees why and can save again; closing it then ends the program.
class SavesOnClose {
public:
    static constexpr guint bound_seconds = 60;

    explicit SavesOnClose(GtkWindow* window);
    ~SavesOnClose();
    SavesOnClose(const SavesOnClose&) = delete;
    SavesOnClose& operator=(const SavesOnClose&) = delete;

    // A save starts; `abandon` is called if it is still running when the bound is reached,
    // and reports it failed.
    unsigned begin(std::function<void()> abandon);
    void end(unsigned save, bool saved);

private:
    bool close_requested();
    void abandon_running();
    void reopen();
    void close_now();
    void stop_bound_timer();

    GtkWindow* window_;
    std::map<unsigned, std::function<void()>> running_;
    unsigned next_ = 1;
    bool closing_ = false;
    guint bound_timer_ = 0;
};

} // namespace tarion2::platform::gtk::webkit
