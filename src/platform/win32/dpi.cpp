#include "dpi.hpp"

#include "debug_log.hpp"
#include "system_error.hpp"
#include "system_library.hpp"

#include <windows.h>

namespace tarion2::platform::win32 {

namespace {

// shellscalingapi.h values, declared here: the older calls are looked up, not linked.
constexpr int process_per_monitor_dpi_aware = 2;
constexpr UINT monitor_dpi_effective = 0;

using SetProcessDpiAwarenessContextFunction = BOOL WINAPI(DPI_AWARENESS_CONTEXT);
using SetProcessDpiAwarenessFunction = HRESULT WINAPI(int);
using SetProcessDPIAwareFunction = BOOL WINAPI();
using GetDpiForMonitorFunction = HRESULT WINAPI(HMONITOR, UINT, UINT*, UINT*);
using GetDpiForWindowFunction = UINT WINAPI(HWND);

} // namespace

void declare_dpi_awareness() {
    const SystemLibrary user32(L"user32.dll");
    if (const auto set_context = user32.find<SetProcessDpiAwarenessContextFunction>("SetProcessDpiAwarenessContext")) {
        if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) == FALSE &&
            set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE) == FALSE) {
            debug_log("cannot declare per-monitor DPI awareness: " + describe_error(GetLastError()));
        }
        return;
    }
    const SystemLibrary shcore(L"shcore.dll");
    if (const auto set_awareness = shcore.find<SetProcessDpiAwarenessFunction>("SetProcessDpiAwareness")) {
        const HRESULT result = set_awareness(process_per_monitor_dpi_aware);
        if (FAILED(result)) {
            debug_log("cannot declare per-monitor DPI awareness: " + describe_error(static_cast<DWORD>(result)));
        }
        return;
    }
    if (const auto set_aware = user32.find<SetProcessDPIAwareFunction>("SetProcessDPIAware")) {
        set_aware();
    }
}

unsigned primary_monitor_dpi() {
    const SystemLibrary shcore(L"shcore.dll");
    if (const auto get_dpi = shcore.find<GetDpiForMonitorFunction>("GetDpiForMonitor")) {
        UINT dpi_x = 0;
        UINT dpi_y = 0;
        const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (SUCCEEDED(get_dpi(primary, monitor_dpi_effective, &dpi_x, &dpi_y)) && dpi_x > 0) {
            return dpi_x;
        }
    }
    // Before Windows 8.1 there is one DPI for every monitor.
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

unsigned window_dpi(HWND window) {
    const SystemLibrary user32(L"user32.dll");
    if (const auto get_dpi = user32.find<GetDpiForWindowFunction>("GetDpiForWindow")) {
        if (const UINT dpi = get_dpi(window); dpi > 0) {
            return dpi;
        }
    }
    return primary_monitor_dpi();
}

} // namespace tarion2::platform::win32
