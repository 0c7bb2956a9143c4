#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tarion2::platform::win32 {

// A string value (REG_SZ) of the registry, up to its first NUL, whatever length it was stored
// with: with or without its terminating NUL (Wine hands back a value written without one as
// it is), or an odd number of bytes. Nothing when the value is missing or of another type.
std::optional<std::wstring> read_registry_string(HKEY root, const std::wstring& key, const wchar_t* value);

} // namespace tarion2::platform::win32
