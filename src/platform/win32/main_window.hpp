#pragma once

#include "expected.hpp"
#include "window_config.hpp"
#include "unique_handle.hpp"
#include "web_view_host.hpp"

#include <windows.h>

#include <memory>

namespace tarion2::platform::win32 {

// What the window procedure keeps for the main window while it exists.
struct MainWindow {
    HWND handle = nullptr;
    UniqueIcon small_icon;
    UniqueHandle<HBRUSH, DeleteObject> background; // where no page covers the window in the dark theme
    std::unique_ptr<WebViewHost> web_view; // forwarded the window's size, moves and focus
};

// Opens the window shown at once at the system's default position: the configured title,
// its client area the configured logical size at the primary monitor's DPI (less, and moved,
// where that does not fit the monitor's work area), the built-in small icon and the user's
// app theme in the title bar. `window` must outlive the handle.
Expected<ColorScheme> open_main_window(const WindowConfig& config, MainWindow& window);

} // namespace tarion2::platform::win32
