#pragma once

#include <string>

namespace tarion2::platform::gtk {

// The path the engine is given for a file the user chose or dropped. The engine names the
// page's file after the path's last part, read as UTF-8, and cannot open a path that is not
// UTF-8; so where the desktop shows the name otherwise (GLib's display-name rules, e.g. an
// EUC-KR name under G_FILENAME_ENCODING), the engine gets a link to the file named as the
// desktop shows it, in a private folder that goes with the process.
std::string page_file_path(const std::string& path);

} // namespace tarion2::platform::gtk
