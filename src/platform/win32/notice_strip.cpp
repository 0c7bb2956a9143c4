#include "notice_strip.hpp"

#include "debug_log.hpp"
#include "dpi.hpp"
#include "system_error.hpp"
#include "system_library.hpp"
#include "wide_text.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace tarion2::platform::win32 {

namespace {

constexpr const wchar_t* strip_class = L"tarion2 notice";
constexpr int first_button_id = 1; // then one more for each button

// Logical pixels, scaled to the window's DPI.
constexpr int padding = 8;
constexpr int gap = 1; // between two notices
constexpr int button_padding_x = 12;
constexpr int button_padding_y = 5;

// An error bar's colours, and an information bar's, on a light and on a dark window.
struct Colours {
    COLORREF background;
    COLORREF text;
    COLORREF pressed;
    COLORREF border;
};
constexpr Colours light_problem{RGB(0xFD, 0xE7, 0xE9), RGB(0x1A, 0x1A, 0x1A), RGB(0xF4, 0xCC, 0xD0), RGB(0xC4, 0x2B, 0x1C)};
constexpr Colours dark_problem{RGB(0x44, 0x27, 0x26), RGB(0xFF, 0xFF, 0xFF), RGB(0x5C, 0x34, 0x33), RGB(0xFF, 0x99, 0xA4)};
constexpr Colours light_news{RGB(0xE6, 0xF2, 0xFB), RGB(0x1A, 0x1A, 0x1A), RGB(0xCC, 0xE4, 0xF7), RGB(0x00, 0x5F, 0xB8)};
constexpr Colours dark_news{RGB(0x1F, 0x33, 0x47), RGB(0xFF, 0xFF, 0xFF), RGB(0x2A, 0x45, 0x60), RGB(0x60, 0xCD, 0xFF)};

const Colours& colours_of(ColorScheme scheme, bool problem) {
    if (scheme == ColorScheme::dark) {
        return problem ? dark_problem : dark_news;
    }
    return problem ? light_problem : light_news;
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

// One notice on the screen: its strip with the text and the buttons, and its timer.
struct NoticeStrip::Row {
    NoticeStrip* strip = nullptr;
    NoticeList::Notice notice{};
    std::wstring text;
    HWND handle = nullptr;
    HWND label = nullptr;
    std::vector<HWND> buttons; // as notice.buttons
    OneShotTimer goes;

    ~Row() {
        if (handle != nullptr && IsWindow(handle) != FALSE) {
            SetWindowLongPtrW(handle, GWLP_USERDATA, 0); // nothing reaches this row from here on
            DestroyWindow(handle);
        }
    }
};

NoticeStrip::NoticeStrip(HWND window, ColorScheme scheme, std::function<void()> layout_changed, Chosen chosen,
                         WentByItself went_by_itself)
    : window_(window), scheme_(scheme), layout_changed_(std::move(layout_changed)), chosen_(std::move(chosen)),
      went_by_itself_(std::move(went_by_itself)),
      problem_background_(CreateSolidBrush(colours_of(scheme, true).background)),
      news_background_(CreateSolidBrush(colours_of(scheme, false).background)) {
    registered_ = register_strip_class(GetModuleHandleW(nullptr), &NoticeStrip::procedure);
    if (!registered_) {
        debug_log("cannot register the notice's window class: " + describe_error(GetLastError()));
    }
}

NoticeStrip::~NoticeStrip() = default;

void NoticeStrip::show(const NoticeList::Notice& notice) {
    if (!registered_) {
        return;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    auto row = std::make_unique<Row>();
    row->strip = this;
    row->notice = notice;
    row->text = widen(notice.text);
    // Created hidden: place() shows it where it belongs.
    row->handle = CreateWindowExW(0, strip_class, row->text.c_str(), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                                  0, 0, 0, window_, nullptr, instance, row.get());
    if (row->handle == nullptr) {
        debug_log("cannot show a notice: " + describe_error(GetLastError()));
        return;
    }
    row->label = CreateWindowExW(0, L"STATIC", row->text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 0,
                                 0, 0, row->handle, nullptr, instance, nullptr);
    for (std::size_t index = 0; index < notice.buttons.size(); ++index) {
        row->buttons.push_back(CreateWindowExW(
            0, L"BUTTON", widen(NoticeList::label(notice.buttons[index])).c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, row->handle,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(first_button_id + index)), instance, nullptr));
    }
    if (notice.goes_after &&
        !row->goes.start(*notice.goes_after, [this, id = notice.id] { went_by_itself_(id); })) {
        debug_log("no timer for a notice that goes by itself: it stays until it is closed");
    }
    apply_font(*row);
    rows_.push_back(std::move(row));
    layout_changed_();
}

void NoticeStrip::hide(NoticeList::Id id) {
    const auto found = std::find_if(rows_.begin(), rows_.end(), [id](const auto& row) { return row->notice.id == id; });
    if (found == rows_.end()) {
        return;
    }
    const auto focused = button_index(GetFocus());
    const auto& going = (*found)->buttons;
    const bool had_focus = focused && std::find(going.begin(), going.end(), GetFocus()) != going.end();
    rows_.erase(found);
    if (had_focus) {
        // The focus stays among the notices' buttons while there are any; else back to the page.
        const auto left = buttons();
        if (left.empty()) {
            SetFocus(window_); // the window hands it on to the web view
        } else {
            SetFocus(left[std::min(*focused, left.size() - 1)]);
        }
    }
    layout_changed_();
}

std::vector<HWND> NoticeStrip::buttons() const {
    std::vector<HWND> all;
    for (const auto& row : rows_) {
        if (IsWindowVisible(row->handle) != FALSE) {
            all.insert(all.end(), row->buttons.begin(), row->buttons.end());
        }
    }
    return all;
}

std::optional<std::size_t> NoticeStrip::button_index(HWND handle) const {
    const auto all = buttons();
    const auto found = std::find(all.begin(), all.end(), handle);
    return handle != nullptr && found != all.end() ? std::optional(static_cast<std::size_t>(found - all.begin()))
                                                   : std::nullopt;
}

bool NoticeStrip::take_focus(bool forward) {
    const auto all = buttons();
    if (all.empty()) {
        return false;
    }
    SetFocus(forward ? all.front() : all.back());
    return true;
}

NoticeKey NoticeStrip::key(const MSG& message) {
    const auto index = button_index(message.hwnd);
    if (!index || (message.message != WM_KEYDOWN && message.message != WM_CHAR)) {
        return NoticeKey::not_its;
    }
    if (message.wParam == VK_TAB) {
        if (message.message == WM_CHAR) {
            return NoticeKey::taken;
        }
        const bool backward = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        const auto all = buttons();
        if (backward ? *index == 0 : *index + 1 == all.size()) {
            return backward ? NoticeKey::leave_backward : NoticeKey::leave_forward;
        }
        SetFocus(all[backward ? *index - 1 : *index + 1]);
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
    if (rows_.empty()) {
        return 0;
    }
    const auto dpi = window_dpi(window_);
    use_font_for(dpi);
    const auto scaled = [dpi](int logical) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); };
    const int width = client.right - client.left;
    const int inset = scaled(padding);
    int top = client.top;
    for (const auto& row : rows_) {
        const HDC context = GetDC(row->handle);
        const HGDIOBJ previous = SelectObject(context, font_.get());
        // The buttons side by side at the right end, in the order the notice gives them.
        std::vector<SIZE> sizes;
        int buttons_width = 0;
        int buttons_height = 0;
        for (const HWND button : row->buttons) {
            const std::wstring label = text_of(button);
            SIZE extent{};
            GetTextExtentPoint32W(context, label.c_str(), static_cast<int>(label.size()), &extent);
            sizes.push_back({extent.cx + 2 * scaled(button_padding_x), extent.cy + 2 * scaled(button_padding_y)});
            buttons_width += static_cast<int>(sizes.back().cx) + inset;
            buttons_height = std::max<int>(buttons_height, sizes.back().cy);
        }
        const int text_width = std::max(1, width - 2 * inset - buttons_width);
        RECT text{0, 0, text_width, 0};
        DrawTextW(context, row->text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(context, previous);
        ReleaseDC(row->handle, context);

        const int height = std::max<int>(text.bottom, buttons_height) + 2 * inset;
        SetWindowPos(row->handle, HWND_TOP, client.left, top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
        SetWindowPos(row->label, nullptr, inset, (height - text.bottom) / 2, text_width, text.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        int left = width - buttons_width;
        for (std::size_t index = 0; index < row->buttons.size(); ++index) {
            SetWindowPos(row->buttons[index], nullptr, left, (height - sizes[index].cy) / 2, sizes[index].cx,
                         sizes[index].cy, SWP_NOZORDER | SWP_NOACTIVATE);
            left += static_cast<int>(sizes[index].cx) + inset;
        }
        top += height + scaled(gap);
    }
    return top - scaled(gap) - client.top;
}

void NoticeStrip::use_font_for(unsigned dpi) {
    if (font_ && dpi == font_dpi_) {
        return;
    }
    const LOGFONTW font = message_font(dpi);
    UniqueHandle<HFONT, DeleteObject> replaced = std::exchange(font_, UniqueHandle<HFONT, DeleteObject>(CreateFontIndirectW(&font)));
    font_dpi_ = dpi;
    for (const auto& row : rows_) {
        apply_font(*row);
    }
}

void NoticeStrip::apply_font(const Row& row) const {
    if (!font_) {
        return; // place() gives it one
    }
    SendMessageW(row.label, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    for (const HWND button : row.buttons) {
        SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), TRUE);
    }
}

void NoticeStrip::draw_button(const Row& row, const DRAWITEMSTRUCT& item) const {
    const Colours& colours = colours_of(scheme_, row.notice.problem);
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
    auto* row = reinterpret_cast<Row*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    return row != nullptr ? row->strip->handle(*row, handle, message, wparam, lparam)
                          : DefWindowProcW(handle, message, wparam, lparam);
}

LRESULT NoticeStrip::handle(Row& row, HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
    const Colours& colours = colours_of(scheme_, row.notice.problem);
    HBRUSH background = row.notice.problem ? problem_background_.get() : news_background_.get();
    switch (message) {
    case WM_ERASEBKGND: {
        RECT area{};
        GetClientRect(handle, &area);
        FillRect(reinterpret_cast<HDC>(wparam), &area, background);
        return 1;
    }
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wparam), colours.text);
        SetBkColor(reinterpret_cast<HDC>(wparam), colours.background);
        return reinterpret_cast<LRESULT>(background);
    case WM_DRAWITEM:
        draw_button(row, *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    case WM_COMMAND: {
        const auto pressed = std::find(row.buttons.begin(), row.buttons.end(), reinterpret_cast<HWND>(lparam));
        if (pressed != row.buttons.end() && HIWORD(wparam) == BN_CLICKED) {
            // The list hides the notice, or changes the others: this row may go meanwhile.
            chosen_(row.notice.id, row.notice.buttons[static_cast<std::size_t>(pressed - row.buttons.begin())]);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return DefWindowProcW(handle, message, wparam, lparam);
}

} // namespace tarion2::platform::win32
