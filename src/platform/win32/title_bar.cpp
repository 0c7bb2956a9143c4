#include "title_bar.hpp"

#include "debug_log.hpp"
#include "system_error.hpp"
#include "system_library.hpp"

#include <optional>

namespace tarion2::platform::win32 {

namespace {

constexpr DWORD first_build_with_dark_frame = 17763;
constexpr DWORD first_build_with_attribute_20 = 18986;
constexpr DWORD dark_frame_attribute_before_18986 = 19;
constexpr DWORD dark_frame_attribute = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE

constexpr const wchar_t* personalize_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The system's own answer, exported by ordinal only, from build 17763 on.
constexpr WORD should_apps_use_dark_mode_ordinal = 132;
using ShouldAppsUseDarkModeFunction = BOOLEAN WINAPI();
using RtlGetVersionFunction = LONG WINAPI(OSVERSIONINFOW*);
using DwmSetWindowAttributeFunction = HRESULT WINAPI(HWND, DWORD, LPCVOID, DWORD);

// RtlGetVersion tells the real build; GetVersionEx tells what the manifest declares.
DWORD windows_build() {
    const SystemLibrary ntdll(L"ntdll.dll");
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const auto get_version = ntdll.find<RtlGetVersionFunction>("RtlGetVersion");
    return get_version != nullptr && get_version(&version) == 0 ? version.dwBuildNumber : 0;
}

std::optional<DWORD> apps_use_light_theme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, personalize_key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr,
                     &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

bool system_prefers_dark_apps() {
    const SystemLibrary uxtheme(L"uxtheme.dll");
    const auto should_use_dark = uxtheme.find<ShouldAppsUseDarkModeFunction>(MAKEINTRESOURCEA(should_apps_use_dark_mode_ordinal));
    return should_use_dark != nullptr && should_use_dark() != FALSE;
}

bool high_contrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) != FALSE &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

bool prefers_dark() {
    if (high_contrast()) {
        return false;
    }
    const auto light = apps_use_light_theme();
    return light ? *light == 0 : system_prefers_dark_apps();
}

} // namespace

ColorScheme follow_app_theme(HWND window) {
    const DWORD build = windows_build();
    if (build < first_build_with_dark_frame) {
        return ColorScheme::light;
    }
    // Looked up in the system folder, not imported: dwmapi.dll is not one of the libraries
    // Windows always takes from there, and one beside the program (say in Downloads) would
    // be loaded in its place.
    const SystemLibrary dwmapi(L"dwmapi.dll");
    const auto set_attribute = dwmapi.find<DwmSetWindowAttributeFunction>("DwmSetWindowAttribute");
    const BOOL dark = prefers_dark() ? TRUE : FALSE;
    const DWORD attribute = build < first_build_with_attribute_20 ? dark_frame_attribute_before_18986 : dark_frame_attribute;
    const HRESULT result = set_attribute != nullptr ? set_attribute(window, attribute, &dark, sizeof dark)
                                                    : HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(result)) {
        debug_log("cannot set the title bar's theme: " + describe_error(static_cast<DWORD>(result)));
    }
    return dark != FALSE ? ColorScheme::dark : ColorScheme::light;
}

} // namespace tarion2::platform::win32
