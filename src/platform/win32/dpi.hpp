#pragma once

#include <windows.h>

namespace tarion2::platform::win32 {

// Declares the process DPI aware before any window exists: per-monitor (v2, else v1) where
// the system knows per-monitor contexts, else per-monitor through the older call, else
// system-wide. Each step is looked up at run time; failures are ignored.
void declare_dpi_awareness();

// The primary monitor's DPI (96 at 100 % scaling).
unsigned primary_monitor_dpi();

// The DPI of the monitor a window is on (the primary monitor's where the system cannot tell).
unsigned window_dpi(HWND window);

} // namespace tarion2::platform::win32
