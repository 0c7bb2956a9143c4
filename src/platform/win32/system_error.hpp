#pragma once

#include <windows.h>

#include <string>

namespace tarion2::platform::win32 {

// The system's text for an error code (GetLastError() or an HRESULT), with the code itself.
std::string describe_error(DWORD code);

} // namespace tarion2::platform::win32
