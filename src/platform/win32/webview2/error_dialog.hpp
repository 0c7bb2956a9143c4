#pragma once

#include <windows.h>

#include <string>

namespace tarion2::platform::win32::webview2 {

// Shows an error dialog of the engine's: the title "Error", the error icon, `content` and one
// OK button; a link in the content (<a href="...">) opens in the user's browser while the
// dialog stays. `owner` is disabled while it shows (null: a dialog of its own). Returns once
// it is closed; a dialog that cannot be shown is only logged.
void show_error_dialog(HWND owner, const std::wstring& content);

// Tells the user that no engine is installed for them and where to get it.
void show_missing_engine_dialog();

// Tells the user, in Korean and English, that the web view could not be created, what to do
// (for HRESULT_FROM_WIN32(ERROR_INVALID_STATE): close every window of the program and start it
// again) and the error code.
void show_web_view_failed_dialog(HWND owner, HRESULT error);

} // namespace tarion2::platform::win32::webview2
