#pragma once

#include "page_session.hpp"
#include "unique_handle.hpp"
#include "web_view_host.hpp"

#include <windows.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarion2::platform::win32 {

// The window's notice: a strip across the top of the window's client area, in the window's
// light or dark colours, that tells the player what became of the editor. The web view moves
// down beneath it while it shows (the engine's own window would paint over a sibling laid on
// top of it). It shows one of the page session's notices with the buttons the session gives
// it, and stays until the session hides it or another takes its place; or what became of a
// save, with a close button, until it is closed. The one shown last is in front: the other
// shows again once it goes.
// What a key in the message loop is to the strip: not its own, done, or Tab (forward) or
// Shift+Tab (backward) leaving its buttons for the page.
enum class NoticeKey { not_its, taken, leave_forward, leave_backward };

class NoticeStrip {
public:
    using Chosen = std::function<void(PageSession::Notice, PageSession::Button)>;
    // `layout_changed` runs when the strip appears, changes its text or goes, so the owner
    // can lay out the window again with place(); `chosen` when the player presses a button.
    NoticeStrip(HWND window, ColorScheme scheme, std::function<void()> layout_changed, Chosen chosen);
    ~NoticeStrip();
    NoticeStrip(const NoticeStrip&) = delete;
    NoticeStrip& operator=(const NoticeStrip&) = delete;

    void show(PageSession::Notice notice);
    void hide();
    void show_save(std::string text); // in UTF-8

    [[nodiscard]] bool showing(PageSession::Notice notice) const { return shown_ == notice; }

    // Gives its first button (`forward`) or its last the keyboard focus; false while hidden.
    bool take_focus(bool forward);
    // The dialog keys on its buttons, which no dialog manager handles in a plain window: Tab
    // and Shift+Tab move between them and leave the strip at either end, Return presses one.
    NoticeKey key(const MSG& message);

    // Places the strip along the top of `client` (the window's client rectangle) and returns
    // the height it takes there: 0 while hidden.
    int place(const RECT& client);

private:
    static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
    void draw_button(const DRAWITEMSTRUCT& item) const;
    void use_font_for(unsigned dpi);
    // The index of `handle` among the buttons the notice shows; none when it is not one.
    [[nodiscard]] std::optional<std::size_t> shown_button(HWND handle) const;
    [[nodiscard]] bool save_in_front() const { return save_ && (save_on_top_ || !shown_); }
    [[nodiscard]] bool any_shown() const { return shown_ || save_; }
    // Shows what is in front, or hides the strip when nothing is.
    void present();

    HWND window_;
    ColorScheme scheme_;
    std::function<void()> layout_changed_;
    Chosen chosen_;
    HWND strip_ = nullptr;
    HWND text_ = nullptr;
    // As many as a notice has; those beyond the shown notice's are hidden.
    std::array<HWND, 2> buttons_{};
    std::optional<PageSession::Notice> shown_; // the page session's, while it shows one
    std::optional<std::string> save_;           // a save's, until closed
    bool save_on_top_ = false;                  // shown after the page session's
    struct Form {
        std::string text;
        std::vector<PageSession::Button> buttons;
    };
    Form form_;                                 // of the one in front
    unsigned font_dpi_ = 0;
    UniqueHandle<HFONT, DeleteObject> font_;
    UniqueHandle<HBRUSH, DeleteObject> background_;
};

} // namespace tarion2::platform::win32
