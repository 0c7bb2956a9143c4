#pragma once

#include <string>
#include <string_view>

namespace tarion2::platform::win32 {

// UTF-8 to and from the UTF-16 that Windows and the engine speak; invalid sequences become
// U+FFFD.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

} // namespace tarion2::platform::win32
