#pragma once

#include <webkit2/webkit2.h>

namespace tarion2::platform::gtk::webkit {

// The web view and the overlay that holds it and fills the window. Notices and bars are
// added to the overlay on top of the page.
struct WebViewParts {
    GtkWindow* window;
    GtkOverlay* overlay;
    WebKitWebView* view;
};

// Creates the overlay and the configured web view inside `window`, serving the local origin
// from the page store and keeping the engine's profile in `data_dir`. Nothing is loaded yet.
WebViewParts create_web_view(GtkWindow* window, const char* data_dir);

} // namespace tarion2::platform::gtk::webkit
