#pragma once

#include <windows.h>

#include <optional>

namespace tarion2::platform::win32::webview2 {

// The window following the page into and out of full screen: it takes its monitor without a
// frame, and comes back with the frame, place and size it had.
class FullScreen {
public:
    explicit FullScreen(HWND window) : window_(window) {}

    void follow(bool full_screen);

private:
    struct Before {
        LONG_PTR style;
        WINDOWPLACEMENT placement;
    };

    HWND window_;
    std::optional<Before> before_;
};

} // namespace tarion2::platform::win32::webview2
