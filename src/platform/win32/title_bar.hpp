#pragma once

#include "web_view_host.hpp"

#include <windows.h>

namespace tarion2::platform::win32 {

// Gives the window's title bar the user's app theme and returns that theme. Dark when
// AppsUseLightTheme is 0 (when it cannot be read, when the system prefers dark apps), never
// under high contrast. Only builds above 17762 can show a dark frame: there the frame is set,
// with attribute 19 below build 18986 and 20 from it; older builds stay light.
ColorScheme follow_app_theme(HWND window);

} // namespace tarion2::platform::win32
