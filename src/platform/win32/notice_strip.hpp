#pragma once

#include "notice_list.hpp"
#include "one_shot_timer.hpp"
#include "unique_handle.hpp"
#include "web_view_host.hpp"

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarion2::platform::win32 {

// What a key in the message loop is to the notices: not theirs, done, or Tab (forward) or
// Shift+Tab (backward) leaving their buttons for the page.
enum class NoticeKey { not_its, taken, leave_forward, leave_backward };

// The window's notices as the core's notice list has them: one strip each, stacked across the
// top of the client area in the order they came, newest at the bottom, in the window's light or
// dark colours (a problem's in an error bar's). The web view moves down beneath them (the
// engine's own window would paint over a sibling laid on top of it), so no notice covers the
// page or a file dropped on it. A notice that goes by itself has its timer here.
class NoticeStrip {
public:
    using Chosen = std::function<void(NoticeList::Id, NoticeList::Button)>;
    using WentByItself = std::function<void(NoticeList::Id)>;
    // `layout_changed` runs when a notice appears or goes, so the owner can lay out the window
    // again with place(); `chosen` when the player presses a button; `went_by_itself` when a
    // notice's time is over.
    NoticeStrip(HWND window, ColorScheme scheme, std::function<void()> layout_changed, Chosen chosen,
                WentByItself went_by_itself);
    ~NoticeStrip();
    NoticeStrip(const NoticeStrip&) = delete;
    NoticeStrip& operator=(const NoticeStrip&) = delete;

    void show(const NoticeList::Notice& notice);
    void hide(NoticeList::Id id);

    // Gives the first notice's first button (`forward`) or the last one's last button the
    // keyboard focus; false while none shows.
    bool take_focus(bool forward);
    // The dialog keys on their buttons, which no dialog manager handles in a plain window: Tab
    // and Shift+Tab move between them and leave the notices at either end, Return presses one.
    NoticeKey key(const MSG& message);

    // Places the notices along the top of `client` (the window's client rectangle) and returns
    // the height they take there: 0 while none shows.
    int place(const RECT& client);

private:
    struct Row;

    static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(Row& row, HWND handle, UINT message, WPARAM wparam, LPARAM lparam);
    void draw_button(const Row& row, const DRAWITEMSTRUCT& item) const;
    // The message font at the window's DPI, made anew when the DPI changed, on every notice.
    void use_font_for(unsigned dpi);
    void apply_font(const Row& row) const;
    // Every button shown, in the order Tab visits them.
    [[nodiscard]] std::vector<HWND> buttons() const;
    [[nodiscard]] std::optional<std::size_t> button_index(HWND handle) const;

    HWND window_;
    ColorScheme scheme_;
    std::function<void()> layout_changed_;
    Chosen chosen_;
    WentByItself went_by_itself_;
    bool registered_ = false;
    std::vector<std::unique_ptr<Row>> rows_; // in the list's order
    unsigned font_dpi_ = 0;
    UniqueHandle<HFONT, DeleteObject> font_;
    UniqueHandle<HBRUSH, DeleteObject> problem_background_;
    UniqueHandle<HBRUSH, DeleteObject> news_background_;
};

} // namespace tarion2::platform::win32
