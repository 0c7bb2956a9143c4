#pragma once

#include <windows.h>

namespace tarion2::platform::win32 {

// Where the window goes, given where the system would put it at the configured size
// (`wanted`, its outer rectangle) and the work area of that monitor (the screen less the
// taskbar): the same where it fits; otherwise shrunk to fit, each side on its own, and moved
// just far enough to lie inside.
RECT fit_into_work_area(const RECT& wanted, const RECT& work_area);

} // namespace tarion2::platform::win32
