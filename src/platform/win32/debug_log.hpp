#pragma once

#include <string_view>

namespace tarion2::platform::win32 {

// The program's diagnostic log: silent unless a debugger (or DebugView) listens.
void debug_log(std::string_view message);

} // namespace tarion2::platform::win32
