#pragma once

#include "../web_view_host.hpp"
#include "engine_api.hpp"

namespace tarion2::platform::win32::webview2 {

// Gives the web view the program's fixed settings. A setting the runtime has no interface
// for is skipped and logged; the page works without it.
void apply_page_settings(ICoreWebView2& web_view, ColorScheme scheme);

} // namespace tarion2::platform::win32::webview2
