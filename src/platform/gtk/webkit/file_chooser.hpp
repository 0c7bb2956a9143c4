#pragma once

#include "web_view.hpp"

#include <string>
#include <vector>

namespace tarion2::platform::gtk::webkit {

// Answers the page's file inputs with the desktop's open dialog, filtered to save files.
void handle_file_choosers(const WebViewParts& parts);

// Whether the open dialog is shown over `window`: the engine answers no other file input
// meanwhile.
bool open_dialog_shown(GtkWindow* window);

// Gives the page the files at `paths`, each named as the desktop shows its name.
void give_files(WebKitFileChooserRequest* request, const std::vector<std::string>& paths);

} // namespace tarion2::platform::gtk::webkit
