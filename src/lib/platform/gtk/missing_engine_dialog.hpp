#pragma once

namespace tarion2::platform::gtk {

// Tells the user that the web view engine is missing and how to get it; returns once the
// user has dismissed the dialog.
void show_missing_engine_dialog();

} // namespace tarion2::platform::gtk
