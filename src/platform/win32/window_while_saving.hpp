#pragma once

#include <windows.h>

namespace tarion2::platform::win32 {

// The main window as the save-and-close policy has it: hidden while the saves it waits for
// end, back restored and in front, and the desktop's session held while any save runs, with
// the reason the shutdown screen shows beside the window's title.
class WindowWhileSaving {
public:
    explicit WindowWhileSaving(HWND window) : window_(window) {}
    ~WindowWhileSaving() { release_session(); }
    WindowWhileSaving(const WindowWhileSaving&) = delete;
    WindowWhileSaving& operator=(const WindowWhileSaving&) = delete;

    void hide();
    // Restored when it was minimised (it was hidden so), and brought in front.
    void show();
    void hold_session();
    void release_session();

private:
    HWND window_;
    bool holding_ = false;
};

} // namespace tarion2::platform::win32
