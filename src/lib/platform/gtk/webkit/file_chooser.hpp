#pragma once

#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// Answers the page's file inputs with the desktop's open dialog, filtered to save files.
void handle_file_choosers(const WebViewParts& parts);

} // namespace tarion2::platform::gtk::webkit
