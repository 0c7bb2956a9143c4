#pragma once

#include "../dropped_files.hpp"
#include "web_view.hpp"

namespace tarion2::platform::gtk::webkit {

// Files dragged in from outside reach the page as its own drag events carrying the files,
// instead of the engine's handling, which hands the page no files and navigates to a file
// dropped where the page takes none. Drags inside the page stay with the engine.
void handle_file_drops(const WebViewParts& parts);

// The files of the drops so far that the page has not fetched yet.
DroppedFiles& dropped_files();

} // namespace tarion2::platform::gtk::webkit
