#pragma once

#include "notice.hpp"
#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// When the page's process crashes or runs out of memory, the page is loaded again from the
// store and the notice says that the editor was restarted and unsaved changes were lost. A
// page that keeps crashing is restarted at most `RestartLimit::restarts_per_window` times a minute; then
// the notice says so and the window stays as it is.
void recover_crashed_pages(const WebViewParts& parts, Notice& notice);

} // namespace tarion2::platform::gtk::webkit
