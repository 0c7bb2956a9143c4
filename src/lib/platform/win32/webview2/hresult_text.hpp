#pragma once

#include <windows.h>

#include <string>

namespace tarion2::platform::win32::webview2 {

// "0x80070002 (The system cannot find the file specified.)", for the debug log.
std::string hresult_text(HRESULT result);

} // namespace tarion2::platform::win32::webview2
