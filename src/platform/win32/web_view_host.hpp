#pragma once

#include "window_config.hpp"

#include <windows.h>

#include <memory>

namespace tarion2::platform::win32 {

// The title bar's theme, which the page's preferred colour scheme follows.
enum class ColorScheme { light, dark };

// The web view that fills one window. The window procedure forwards these events to it.
class WebViewHost {
public:
    virtual ~WebViewHost() = default;
    virtual void fit_to_client() = 0; // after every resize that is not a minimise
    virtual void window_moved() = 0;  // the window moved
    virtual void take_focus() = 0;    // the window got the focus, or a move or resize starts
    // A message the loop is about to dispatch: true when it was a dialog key of the window's
    // own controls (Tab, Shift+Tab, Return), taken here instead.
    virtual bool dialog_key(const MSG& message) = 0;
    // The window is asked to close (WM_CLOSE): true when it is to close now; otherwise the
    // host closes it later, with WM_CLOSE again, or keeps it.
    virtual bool close_requested() = 0;
    // The desktop's session asks whether it may end (WM_QUERYENDSESSION): false while a save runs.
    virtual bool session_may_end() = 0;
    // The session ends now (WM_ENDSESSION): the system ends the program after this returns.
    virtual void session_ends() = 0;
};

// Starts bringing up the web view in `window`; the engine answers on the message loop.
// Returns null when the window is to be discarded: the engine is missing (after its dialog)
// or the web view cannot be created. A failure that comes later, on the message loop,
// destroys the window itself. Every failure is recorded in the debug log.
std::unique_ptr<WebViewHost> host_web_view(HWND window, const WindowConfig& config, ColorScheme scheme);

} // namespace tarion2::platform::win32
