// A stand-in for the web view host, linked with the real Win32 shell into a test build of the
// program: it reports on standard error what the shell gives it and tells it, one line each,
//   view: created {"title":…,"client":{…},"scheme":…,"smallIcon":{…},"bigIcon":…,…}
//   view: fit {"width":…,"height":…}     (the client size at that moment)
//   view: moved / view: focus
// With TARION2_TEST_VIEW=missing it fails like a missing engine: the window is discarded.
#include "json_writer.hpp"
#include "web_view_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarion2::platform::win32 {

namespace {

void report(const std::string& line) {
    std::fputs(("view: " + line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

std::string client_size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    JsonWriter json;
    json.begin_object().field("width", static_cast<long long>(client.right)).field("height", static_cast<long long>(client.bottom)).end_object();
    return json.text();
}

// FNV-1a over the icon's pixels as blue, green, red, alpha rows from the top, in hex.
std::string digest(const std::vector<unsigned char>& bytes) {
    unsigned long long hash = 14695981039346656037ull;
    for (const unsigned char byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

void write_icon(JsonWriter& json, const char* name, HICON icon) {
    json.key(name);
    ICONINFO info{};
    if (icon == nullptr || GetIconInfo(icon, &info) == FALSE) {
        json.null();
        return;
    }
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(bitmap.bmWidth) * static_cast<std::size_t>(bitmap.bmHeight) * 4);
    const HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(bitmap.bmHeight), pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    json.begin_object()
        .field("width", static_cast<long long>(bitmap.bmWidth))
        .field("height", static_cast<long long>(bitmap.bmHeight))
        .field("bitsPerPixel", static_cast<long long>(bitmap.bmBitsPixel))
        .field("digest", digest(pixels))
        .end_object();
}

class RecordingWebView final : public WebViewHost {
public:
    explicit RecordingWebView(HWND window) : window_(window) {}
    void fit_to_client() override { report("fit " + client_size(window_)); }
    void window_moved() override { report("moved"); }
    void take_focus() override { report("focus"); }
    bool dialog_key(const MSG&) override { return false; }
    bool close_requested() override { return true; }
    bool session_may_end() override { return true; }
    void session_ends() override {}

private:
    HWND window_;
};

} // namespace

std::unique_ptr<WebViewHost> host_web_view(HWND window, const WindowConfig& config, ColorScheme scheme) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    JsonWriter json;
    json.begin_object()
        .field("title", title)
        .field("label", std::string(config.label))
        .field("startPage", std::string(config.start_page))
        .field("visible", IsWindowVisible(window) != FALSE)
        .field("scheme", scheme == ColorScheme::dark ? "dark" : "light");
    json.key("client");
    {
        RECT client{};
        GetClientRect(window, &client);
        json.begin_object().field("width", static_cast<long long>(client.right)).field("height", static_cast<long long>(client.bottom)).end_object();
    }
    write_icon(json, "smallIcon", reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)));
    write_icon(json, "bigIcon", reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)));
    write_icon(json, "classIcon", reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICON)));
    write_icon(json, "classSmallIcon", reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICONSM)));
    json.end_object();
    report("created " + json.text());
    const char* behaviour = std::getenv("TARION2_TEST_VIEW");
    if (behaviour != nullptr && std::string(behaviour) == "missing") {
        return nullptr;
    }
    return std::make_unique<RecordingWebView>(window);
}

} // namespace tarion2::platform::win32
