#pragma once

namespace tarion2::platform::win32::webview2 {

// Tells the user that no engine is installed for them and where to get it; returns once the
// dialog is closed. A dialog that cannot be shown is only logged.
void show_missing_engine_dialog();

} // namespace tarion2::platform::win32::webview2
