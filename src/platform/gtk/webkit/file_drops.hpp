#pragma once

#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// Files dragged in from outside reach the page as its own drag events carrying the files,
// instead of the engine's handling, which hands the page no files and navigates to a file
// dropped where the page takes none. Drags inside the page stay with the engine. Attach
// before handle_file_choosers: the drop's own chooser request must not open the dialog.
void handle_file_drops(const WebViewParts& parts);

// Files dropped on `over`, a widget that lies over the page (the notices), reach the page as
// dropped on it at the same place. After handle_file_drops.
void pass_file_drops_to_page(GtkWidget* over, WebKitWebView* view);

} // namespace tarion2::platform::gtk::webkit
