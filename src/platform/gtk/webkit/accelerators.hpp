#pragma once

#include "find_bar.hpp"
#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// Adds the browser keys WebKitGTK lacks: F5 and Ctrl+R reload the page from the store,
// Ctrl+P prints it, Ctrl+F opens the find bar. `find_bar` must outlive the window.
void add_browser_keys(const WebViewParts& parts, FindBar& find_bar);

} // namespace tarion2::platform::gtk::webkit
