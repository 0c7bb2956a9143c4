#pragma once

#include "unique_handle.hpp"
#include "web_view_host.hpp"

#include <windows.h>

#include <functional>
#include <string>

namespace tarion2::platform::win32 {

// The window's notice: a strip across the top of the window's client area, in the window's
// light or dark colours, that tells the player what became of the editor. The web view moves
// down beneath it while it shows (the engine's own window would paint over a sibling laid on
// top of it). It stays until the player closes it with its button, or another takes its place.
// What a key in the message loop is to the strip: not its own, done, or Tab (forward) or
// Shift+Tab (backward) leaving its button for the page.
enum class NoticeKey { not_its, taken, leave_forward, leave_backward };

class NoticeStrip {
public:
    // `layout_changed` runs when the strip appears, changes its text or goes, so the owner
    // can lay out the window again with place().
    NoticeStrip(HWND window, ColorScheme scheme, std::function<void()> layout_changed);
    ~NoticeStrip();
    NoticeStrip(const NoticeStrip&) = delete;
    NoticeStrip& operator=(const NoticeStrip&) = delete;

    void show(const char* text); // UTF-8
    void hide();
    [[nodiscard]] bool showing(const char* text) const;

    // Gives its button the keyboard focus; false while hidden.
    bool take_focus();
    // The dialog keys on its button, which no dialog manager handles in a plain window: Tab
    // and Shift+Tab leave the strip, Return presses the button.
    NoticeKey key(const MSG& message);

    // Places the strip along the top of `client` (the window's client rectangle) and returns
    // the height it takes there: 0 while hidden.
    int place(const RECT& client);

private:
    static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
    void draw_close_button(const DRAWITEMSTRUCT& item) const;
    void use_font_for(unsigned dpi);

    HWND window_;
    ColorScheme scheme_;
    std::function<void()> layout_changed_;
    HWND strip_ = nullptr;
    HWND text_ = nullptr;
    HWND close_ = nullptr;
    std::string shown_; // empty while hidden
    unsigned font_dpi_ = 0;
    UniqueHandle<HFONT, DeleteObject> font_;
    UniqueHandle<HBRUSH, DeleteObject> background_;
};

} // namespace tarion2::platform::win32
