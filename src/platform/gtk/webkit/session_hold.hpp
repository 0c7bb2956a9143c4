#pragma once

#include <gtk/gtk.h>

namespace tarion2::platform::gtk::webkit {

// While a save runs, the desktop is asked not to end the session (logout, shutdown) nor to
// suspend, with the reason it shows the player: the window's GtkApplication tells the session
// manager (org.gnome.SessionManager), or the desktop portal when the program runs sandboxed.
// A desktop with neither lets it end; the log says so. Released when it goes.
class SessionHold {
public:
    explicit SessionHold(GtkWindow* window) : window_(window) {}
    ~SessionHold() { release(); }
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

    void hold();
    void release();

private:
    GtkWindow* window_;
    GtkApplication* application_ = nullptr; // the one holding, while it does
    guint cookie_ = 0;
};

} // namespace tarion2::platform::gtk::webkit
