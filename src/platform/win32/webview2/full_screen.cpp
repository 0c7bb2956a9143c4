#include "full_screen.hpp"

#include "../debug_log.hpp"

#include <string>

namespace tarion2::platform::win32::webview2 {

void FullScreen::follow(bool full_screen) {
    if (full_screen == before_.has_value()) {
        return;
    }
    if (full_screen) {
        Before before{GetWindowLongPtrW(window_, GWL_STYLE), {}};
        before.placement.length = sizeof before.placement;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetWindowPlacement(window_, &before.placement) ||
            !GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor)) {
            debug_log("cannot take the window to full screen: error " + std::to_string(GetLastError()));
            return;
        }
        before_ = before;
        SetWindowLongPtrW(window_, GWL_STYLE, before.style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        const RECT& area = monitor.rcMonitor;
        SetWindowPos(window_, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        return;
    }
    SetWindowLongPtrW(window_, GWL_STYLE, before_->style);
    SetWindowPlacement(window_, &before_->placement);
    SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    before_.reset();
}

} // namespace tarion2::platform::win32::webview2
