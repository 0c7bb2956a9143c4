#include "session_hold.hpp"

#include "notice_texts.hpp"

#include <utility>

namespace tarion2::platform::gtk::webkit {

void SessionHold::hold() {
    if (cookie_ != 0) {
        return;
    }
    GtkApplication* application = gtk_window_get_application(window_);
    if (application == nullptr) {
        g_warning("the window has no application: the desktop's session is not held while saves run");
        return;
    }
    cookie_ = gtk_application_inhibit(application, window_,
                                      static_cast<GtkApplicationInhibitFlags>(GTK_APPLICATION_INHIBIT_LOGOUT |
                                                                              GTK_APPLICATION_INHIBIT_SUSPEND),
                                      notice_texts::session_end_blocked);
    if (cookie_ == 0) {
        g_debug("no session manager takes the hold: a logout may end the program while a save runs");
        return;
    }
    application_ = GTK_APPLICATION(g_object_ref(application));
    g_debug("the desktop's session is held while saves run");
}

void SessionHold::release() {
    if (cookie_ == 0) {
        return;
    }
    gtk_application_uninhibit(application_, std::exchange(cookie_, 0));
    g_object_unref(std::exchange(application_, nullptr));
    g_debug("the desktop's session is no longer held");
}

} // namespace tarion2::platform::gtk::webkit
