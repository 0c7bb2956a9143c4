#include "debug_log.hpp"

#include "wide_text.hpp"

#include <windows.h>

namespace tarion2::platform::win32 {

void debug_log(std::string_view message) {
    OutputDebugStringW(widen(std::string("tarion2: ").append(message).append("\n")).c_str());
}

} // namespace tarion2::platform::win32
