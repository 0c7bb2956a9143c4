#pragma once

#include "notice.hpp"
#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// Feeds the core's page session what WebKit tells of the page's process (it ended, it stopped
// answering, it answers again) and what the player chose in its notices, and carries out what
// the session answers: the page loaded again or given a new process, notices shown and hidden.
// The web view exists already, so the session starts with a page.
void recover_pages(const WebViewParts& parts, Notice& notice);

} // namespace tarion2::platform::gtk::webkit
