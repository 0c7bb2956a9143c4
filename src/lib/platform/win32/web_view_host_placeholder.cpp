// Stands in for the WebView2 host until it is built: this build has no web view engine, so
// the window is discarded, as for a missing engine.
#include "debug_log.hpp"
#include "web_view_host.hpp"

namespace tarion2::platform::win32 {

std::unique_ptr<WebViewHost> host_web_view(HWND, const WindowConfig&, ColorScheme) {
    debug_log("no web view engine in this build");
    return nullptr;
}

} // namespace tarion2::platform::win32
