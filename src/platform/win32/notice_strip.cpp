#include "notice_strip.hpp"

#include "debug_log.hpp"
#include "dpi.hpp"
#include "system_error.hpp"
#include "system_library.hpp"
#include "wide_text.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>

namespace tarion2::platform::win32 {

namespace {

constexpr const wchar_t* strip_class = L"tarion2 notice";
constexpr int first_button_id = 1; // then one more for each button

// Logical pixels, scaled to the window's DPI.
constexpr int padding = 8;
constexpr int button_padding_x = 12;
constexpr int button_padding_y = 5;

// An error bar's colours on a light and on a dark window.
struct Colours {
    COLORREF background;
    COLORREF text;
    COLORREF pressed;
    COLORREF border;
};
constexpr Colours light_colours{RGB(0xFD, 0xE7, 0xE9), RGB(0x1A, 0x1A, 0x1A), RGB(0xF4, 0xCC, 0xD0), RGB(0xC4, 0x2B, 0x1C)};
constexpr Colours dark_colours{RGB(0x44, 0x27, 0x26), RGB(0xFF, 0xFF, 0xFF), RGB(0x5C, 0x34, 0x33), RGB(0xFF, 0x99, 0xA4)};

const Colours& colours_of(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? dark_colours : light_colours;
}

using SystemParametersInfoForDpiFunction = BOOL WINAPI(UINT, UINT, PVOID, UINT, UINT);

// The system's message font at `dpi`.
LOGFONTW message_font(unsigned dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    const SystemLibrary user32(L"user32.dll");
    if (const auto for_dpi = user32.find<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
        for_dpi != nullptr && for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi) != FALSE) {
        return metrics.lfMessageFont;
    }
    // Older systems give it at the primary monitor's DPI.
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(primary_monitor_dpi()));
    return metrics.lfMessageFont;
}

std::wstring text_of(HWND control) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool register_strip_class(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, strip_class, &existing) != FALSE) {
        return true;
    }
    WNDCLASSEXW strip{};
    strip.cbSize = sizeof strip;
    strip.lpfnWndProc = procedure;
    strip.hInstance = instance;
    strip.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    strip.lpszClassName = strip_class;
    return RegisterClassExW(&strip) != 0;
}

} // namespace

NoticeStrip::NoticeStrip(HWND window, ColorScheme scheme, std::function<void()> layout_changed, Chosen chosen)
    : window_(window), scheme_(scheme), layout_changed_(std::move(layout_changed)), chosen_(std::move(chosen)),
      background_(CreateSolidBrush(colours_of(scheme).background)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!register_strip_class(instance, &NoticeStrip::procedure)) {
        debug_log("cannot register the notice's window class: " + describe_error(GetLastError()));
        return;
    }
    strip_ = CreateWindowExW(0, strip_class, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, window,
                             nullptr, instance, this);
    if (strip_ == nullptr) {
        debug_log("cannot create the notice: " + describe_error(GetLastError()));
        return;
    }
    text_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, strip_,
                            nullptr, instance, nullptr);
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        buttons_[index] = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, strip_,
                                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(first_button_id + index)),
                                          instance, nullptr);
    }
}

NoticeStrip::~NoticeStrip() {
    if (strip_ != nullptr && IsWindow(strip_) != FALSE) {
        SetWindowLongPtrW(strip_, GWLP_USERDATA, 0); // nothing reaches this object from here on
        DestroyWindow(strip_);
    }
}

void NoticeStrip::show(PageSession::Notice notice) {
    if (strip_ == nullptr || (shown_ == notice && !save_in_front())) {
        return;
    }
    shown_ = notice;
    save_on_top_ = false;
    present();
}

void NoticeStrip::show_save(std::string text) {
    if (strip_ == nullptr) {
        return;
    }
    save_ = std::move(text);
    save_on_top_ = true;
    present();
}

void NoticeStrip::hide() {
    if (shown_) {
        shown_.reset();
        present();
    }
}

void NoticeStrip::present() {
    const bool had_focus = shown_button(GetFocus()).has_value();
    if (!any_shown()) {
        ShowWindow(strip_, SW_HIDE);
        SetWindowTextW(strip_, L"");
        if (had_focus) {
            SetFocus(window_); // the window hands it on to the web view
        }
        layout_changed_();
        return;
    }
    if (save_in_front()) {
        form_ = Form{*save_, {PageSession::Button::close}};
    } else {
        NoticeList words;
        const auto& page_notice = std::get<NoticeList::Show>(words.add(*shown_).front()).notice;
        form_ = Form{page_notice.text, page_notice.buttons};
    }
    const std::wstring wide = widen(form_.text);
    SetWindowTextW(strip_, wide.c_str()); // what assistive tools and the tests read
    SetWindowTextW(text_, wide.c_str());
    for (std::size_t index = 0; index < buttons_.size(); ++index) {
        const bool used = index < form_.buttons.size();
        if (used) {
            SetWindowTextW(buttons_[index], widen(NoticeList::label(form_.buttons[index])).c_str());
        }
        ShowWindow(buttons_[index], used ? SW_SHOW : SW_HIDE);
    }
    if (had_focus) {
        SetFocus(buttons_[0]); // the focus stays in the strip, on a button it shows
    }
    layout_changed_();
}

std::optional<std::size_t> NoticeStrip::shown_button(HWND handle) const {
    if (handle == nullptr || IsWindowVisible(strip_) == FALSE) {
        return std::nullopt; // form_ is the one shown: it changes only while the strip shows
    }
    for (std::size_t index = 0; index < form_.buttons.size() && index < buttons_.size(); ++index) {
        if (buttons_[index] == handle) {
            return index;
        }
    }
    return std::nullopt;
}

bool NoticeStrip::take_focus(bool forward) {
    if (!any_shown() || form_.buttons.empty() || IsWindowVisible(strip_) == FALSE) {
        return false;
    }
    SetFocus(buttons_[forward ? 0 : std::min(form_.buttons.size(), buttons_.size()) - 1]);
    return true;
}

NoticeKey NoticeStrip::key(const MSG& message) {
    const auto index = shown_button(message.hwnd);
    if (!index || (message.message != WM_KEYDOWN && message.message != WM_CHAR)) {
        return NoticeKey::not_its;
    }
    if (message.wParam == VK_TAB) {
        if (message.message == WM_CHAR) {
            return NoticeKey::taken;
        }
        const bool backward = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        const std::size_t count = std::min(form_.buttons.size(), buttons_.size());
        if (backward ? *index == 0 : *index + 1 == count) {
            return backward ? NoticeKey::leave_backward : NoticeKey::leave_forward;
        }
        SetFocus(buttons_[backward ? *index - 1 : *index + 1]);
        return NoticeKey::taken;
    }
    if (message.wParam == VK_RETURN) {
        if (message.message == WM_KEYDOWN) {
            SendMessageW(message.hwnd, BM_CLICK, 0, 0);
        }
        return NoticeKey::taken;
    }
    return NoticeKey::not_its;
}

int NoticeStrip::place(const RECT& client) {
    if (!any_shown()) {
        return 0;
    }
    const auto dpi = window_dpi(window_);
    use_font_for(dpi);
    const auto scaled = [dpi](int logical) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); };
    const int width = client.right - client.left;
    const int inset = scaled(padding);

    const HDC context = GetDC(strip_);
    const HGDIOBJ previous = SelectObject(context, font_.get());
    // The buttons side by side at the right end, in the order the notice gives them.
    const std::size_t count = std::min(form_.buttons.size(), buttons_.size());
    std::array<SIZE, std::tuple_size_v<decltype(buttons_)>> sizes{};
    int buttons_width = 0;
    int buttons_height = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::wstring label = text_of(buttons_[index]);
        SIZE extent{};
        GetTextExtentPoint32W(context, label.c_str(), static_cast<int>(label.size()), &extent);
        sizes[index] = {extent.cx + 2 * scaled(button_padding_x), extent.cy + 2 * scaled(button_padding_y)};
        buttons_width += static_cast<int>(sizes[index].cx) + inset;
        buttons_height = std::max<int>(buttons_height, sizes[index].cy);
    }
    const int text_width = std::max(1, width - 2 * inset - buttons_width);
    RECT text{0, 0, text_width, 0};
    DrawTextW(context, widen(form_.text).c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(context, previous);
    ReleaseDC(strip_, context);

    const int height = std::max<int>(text.bottom, buttons_height) + 2 * inset;
    SetWindowPos(strip_, HWND_TOP, client.left, client.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetWindowPos(text_, nullptr, inset, (height - text.bottom) / 2, text_width, text.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    int left = width - buttons_width;
    for (std::size_t index = 0; index < count; ++index) {
        SetWindowPos(buttons_[index], nullptr, left, (height - sizes[index].cy) / 2, sizes[index].cx, sizes[index].cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        left += static_cast<int>(sizes[index].cx) + inset;
    }
    return height;
}

void NoticeStrip::use_font_for(unsigned dpi) {
    if (font_ && dpi == font_dpi_) {
        return;
    }
    const LOGFONTW font = message_font(dpi);
    font_.reset(CreateFontIndirectW(&font));
    font_dpi_ = dpi;
    SendMessageW(text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    for (const HWND button : buttons_) {
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    }
}

void NoticeStrip::draw_button(const DRAWITEMSTRUCT& item) const {
    const Colours& colours = colours_of(scheme_);
    const UniqueHandle<HBRUSH, DeleteObject> fill(
        CreateSolidBrush((item.itemState & ODS_SELECTED) != 0 ? colours.pressed : colours.background));
    const UniqueHandle<HBRUSH, DeleteObject> border(CreateSolidBrush(colours.border));
    RECT area = item.rcItem;
    FillRect(item.hDC, &area, fill.get());
    FrameRect(item.hDC, &area, border.get());
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, colours.text);
    const HGDIOBJ previous = SelectObject(item.hDC, font_.get());
    DrawTextW(item.hDC, text_of(item.hwndItem).c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(item.hDC, previous);
    if ((item.itemState & ODS_FOCUS) != 0) {
        InflateRect(&area, -2, -2);
        DrawFocusRect(item.hDC, &area);
    }
}

LRESULT CALLBACK NoticeStrip::procedure(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(handle, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* strip = reinterpret_cast<NoticeStrip*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    return strip != nullptr ? strip->handle(handle, message, wparam, lparam) : DefWindowProcW(handle, message, wparam, lparam);
}

LRESULT NoticeStrip::handle(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    const Colours& colours = colours_of(scheme_);
    switch (message) {
    case WM_ERASEBKGND: {
        RECT area{};
        GetClientRect(handle, &area);
        FillRect(reinterpret_cast<HDC>(wparam), &area, background_.get());
        return 1;
    }
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wparam), colours.text);
        SetBkColor(reinterpret_cast<HDC>(wparam), colours.background);
        return reinterpret_cast<LRESULT>(background_.get());
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (shown_button(item.hwndItem)) {
            draw_button(item);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        if (const auto index = shown_button(reinterpret_cast<HWND>(lparam)); index && HIWORD(wparam) == BN_CLICKED) {
            if (save_in_front()) {
                save_.reset(); // its only button closes it
                present();
            } else {
                chosen_(*shown_, form_.buttons[*index]); // the session hides the notice, or changes it
            }
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

} // namespace tarion2::platform::win32
