#include "window_while_saving.hpp"

#include "debug_log.hpp"
#include "notice_texts.hpp"
#include "system_error.hpp"
#include "wide_text.hpp"


namespace tarion2::platform::win32 {

void WindowWhileSaving::hide() {
    debug_log("the window is hidden until its saves end");
    ShowWindow(window_, SW_HIDE);
}

void WindowWhileSaving::show() {
    debug_log("the window is shown again");
    ShowWindow(window_, IsIconic(window_) != FALSE ? SW_RESTORE : SW_SHOW);
    // Refused while another program keeps the foreground: the system then flashes the
    // window's taskbar button instead.
    SetForegroundWindow(window_);
}

void WindowWhileSaving::hold_session() {
    if (holding_) {
        return;
    }
    holding_ = true;
    if (ShutdownBlockReasonCreate(window_, widen(notice_texts::session_end_blocked).c_str()) != FALSE) {
        debug_log("the desktop's session is held while a save runs");
    } else {
        debug_log("the desktop's session is held while a save runs, without its reason (" +
                  describe_error(GetLastError()) + ")");
    }
}

void WindowWhileSaving::release_session() {
    if (!holding_) {
        return;
    }
    holding_ = false;
    ShutdownBlockReasonDestroy(window_);
    debug_log("the desktop's session is no longer held");
}

} // namespace tarion2::platform::win32
