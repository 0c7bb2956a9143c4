#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>

namespace tarion2::platform::gtk::webkit {

// Closing the window while a save is being written hides the window and lets the save finish
// before the window goes (and with it the process), for at most `bound_seconds`; past that the
// saves still running are abandoned and leave nothing under their names.
class SavesOnClose {
public:
    static constexpr guint bound_seconds = 60;

    explicit SavesOnClose(GtkWindow* window);
    ~SavesOnClose();
    SavesOnClose(const SavesOnClose&) = delete;
    SavesOnClose& operator=(const SavesOnClose&) = delete;

    // A save starts; `abandon` is called if it is still running when the bound is reached.
    unsigned begin(std::function<void()> abandon);
    void end(unsigned save);

private:
    bool close_requested();
    void close_now();

    GtkWindow* window_;
    std::map<unsigned, std::function<void()>> running_;
    unsigned next_ = 1;
    bool closing_ = false;
    guint bound_timer_ = 0;
};

} // namespace tarion2::platform::gtk::webkit
