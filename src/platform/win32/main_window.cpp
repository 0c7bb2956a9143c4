#include "main_window.hpp"

#include "debug_log.hpp"
#include "dpi.hpp"
#include "identity.hpp"
#include "system_error.hpp"
#include "title_bar.hpp"
#include "wide_text.hpp"
#include "window_icon.hpp"
#include "window_placement.hpp"

#include <string>

namespace tarion2::platform::win32 {

namespace {

// The client area's colour where no page covers it: Windows' own window colour in the light
// theme, and the dark background of its dark apps in the dark one.
constexpr COLORREF dark_background = RGB(0x20, 0x20, 0x20);

MainWindow* window_of(HWND handle) {
    return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

LRESULT CALLBACK window_procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<MainWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams);
        window->handle = handle;
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    }
    MainWindow* window = window_of(handle);
    WebViewHost* web_view = window != nullptr ? window->web_view.get() : nullptr;
    switch (message) {
    case WM_SIZE:
        if (web_view != nullptr && wparam != SIZE_MINIMIZED) {
            web_view->fit_to_client();
        }
        break;
    case WM_MOVE:
    case WM_MOVING:
        if (web_view != nullptr) {
            web_view->window_moved();
        }
        break;
    case WM_SETFOCUS:
    case WM_ENTERSIZEMOVE:
        if (web_view != nullptr) {
            web_view->take_focus();
        }
        break;
    case WM_ERASEBKGND:
        if (window != nullptr && window->background) {
            RECT client{};
            GetClientRect(handle, &client);
            FillRect(reinterpret_cast<HDC>(wparam), &client, window->background.get());
            return 1;
        }
        break;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale: keep the same logical size there.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(handle, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_CLOSE:
        if (web_view != nullptr && !web_view->close_requested()) {
            return 0; // kept, or hidden until its saves end
        }
        break;
    case WM_QUERYENDSESSION:
        return web_view == nullptr || web_view->session_may_end() ? TRUE : FALSE;
    case WM_ENDSESSION:
        if (web_view != nullptr && wparam != FALSE) {
            web_view->session_ends();
        }
        return 0;
    case WM_DESTROY:
        if (window != nullptr) {
            window->web_view.reset(); // the engine lets go of the window while it still exists
            window->handle = nullptr;
        }
        PostQuitMessage(0); // the only window: no window remains
        return 0;
    default:
        break;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

Status register_window_class(HINSTANCE instance, const std::wstring& class_name) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = class_name.c_str(); // no class icon: the window has its small icon only
    if (RegisterClassExW(&window_class) == 0) {
        return Error{"cannot register the window class: " + describe_error(GetLastError())};
    }
    return Done{};
}

DWORD window_style(const WindowConfig& config) {
    return config.resizable ? WS_OVERLAPPEDWINDOW : WS_OVERLAPPEDWINDOW & ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
}

// The outer size whose client area is the logical size at the primary monitor's DPI.
SIZE outer_size(const WindowConfig& config, DWORD style, DWORD extended_style) {
    const auto dpi = static_cast<int>(primary_monitor_dpi());
    RECT frame{0, 0, MulDiv(config.width, dpi, USER_DEFAULT_SCREEN_DPI),
               MulDiv(config.height, dpi, USER_DEFAULT_SCREEN_DPI)};
    AdjustWindowRectEx(&frame, style, FALSE, extended_style);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// Keeps the window on its monitor's work area: at the configured size on a small screen at a
// high scale (1366 x 768 at 125 %, say) it would reach below the taskbar.
void fit_to_work_area(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    RECT wanted{};
    if (GetWindowRect(window, &wanted) == FALSE ||
        GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) == FALSE) {
        debug_log("cannot fit the window to the screen: " + describe_error(GetLastError()));
        return;
    }
    const RECT fitted = fit_into_work_area(wanted, monitor.rcWork);
    if (EqualRect(&fitted, &wanted) == FALSE) {
        SetWindowPos(window, nullptr, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

} // namespace

Expected<ColorScheme> open_main_window(const WindowConfig& config, MainWindow& window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const std::wstring class_name = widen(identity::app_id);
    if (const auto registered = register_window_class(instance, class_name); !registered) {
        return registered.error();
    }
    const DWORD style = window_style(config);
    const DWORD extended_style = 0;
    const SIZE size = outer_size(config, style, extended_style);
    if (CreateWindowExW(extended_style, class_name.c_str(), widen(config.title).c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr, instance, &window) == nullptr) {
        return Error{"cannot create the window \"" + std::string(config.label) + "\": " + describe_error(GetLastError())};
    }
    window.small_icon = make_icon(window_icon_pixels);
    if (window.small_icon) {
        SendMessageW(window.handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window.small_icon.get()));
    } else {
        debug_log("cannot make the window icon: " + describe_error(GetLastError()));
    }
    fit_to_work_area(window.handle);
    const ColorScheme scheme = follow_app_theme(window.handle);
    if (scheme == ColorScheme::dark) {
        window.background.reset(CreateSolidBrush(dark_background)); // the class's is the light one
    }
    ShowWindow(window.handle, SW_SHOW);
    UpdateWindow(window.handle);
    return scheme;
}

} // namespace tarion2::platform::win32
