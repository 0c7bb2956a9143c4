#pragma once

#include "notice.hpp"
#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// Stores the page's downloads in the Downloads folder under a name that overwrites nothing,
// and tells the user through `notice` where each went or that it failed.
void handle_downloads(const WebViewParts& parts, Notice& notice);

} // namespace tarion2::platform::gtk::webkit
