#pragma once

#include "engine_api.hpp"

namespace tarion2::platform::win32::webview2 {

// Answers the engine's request for a page of the local origin from the embedded page store.
HRESULT answer_request(ICoreWebView2Environment& environment, ICoreWebView2WebResourceRequestedEventArgs& request);

} // namespace tarion2::platform::win32::webview2
