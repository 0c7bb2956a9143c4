#include "page_settings.hpp"

#include "../debug_log.hpp"
#include "../system_error.hpp"
#include "com.hpp"

#include <string_view>

namespace tarion2::platform::win32::webview2 {

namespace {

void log_failure(std::string_view setting, HRESULT result) {
    debug_log(std::string("cannot set ").append(setting).append(": ").append(describe_error(static_cast<DWORD>(result))));
}

// One switch of the settings, on the interface version that introduced it.
template <typename Settings>
void set(ICoreWebView2Settings& settings, HRESULT (STDMETHODCALLTYPE Settings::*put)(BOOL), BOOL value,
         std::string_view setting) {
    ComPtr<Settings> versioned;
    if (FAILED(settings.QueryInterface(IID_PPV_ARGS(versioned.put())))) {
        debug_log(std::string("this engine has no setting for ").append(setting).append("; left as it is"));
        return;
    }
    if (const HRESULT result = ((*versioned).*put)(value); FAILED(result)) {
        log_failure(setting, result);
    }
}

void set_color_scheme(ICoreWebView2& web_view, ColorScheme scheme) {
    constexpr std::string_view setting = "the preferred colour scheme";
    ComPtr<ICoreWebView2_13> with_profile;
    ComPtr<ICoreWebView2Profile> profile;
    if (FAILED(web_view.QueryInterface(IID_PPV_ARGS(with_profile.put()))) || FAILED(with_profile->get_Profile(profile.put())) ||
        !profile) {
        debug_log(std::string("this engine has no profile for ").append(setting).append("; left as it is"));
        return;
    }
    const auto preferred = scheme == ColorScheme::dark ? preferred_color_scheme_dark : preferred_color_scheme_light;
    if (const HRESULT result = profile->put_PreferredColorScheme(preferred); FAILED(result)) {
        log_failure(setting, result);
    }
}

} // namespace

void apply_page_settings(ICoreWebView2& web_view, ColorScheme scheme) {
    ComPtr<ICoreWebView2Settings> settings;
    if (const HRESULT result = web_view.get_Settings(settings.put()); FAILED(result) || !settings) {
        log_failure("the page settings", result);
    } else {
        // Browser accelerator keys (find, print, reload) keep the engine's default: on.
        set(*settings, &ICoreWebView2Settings::put_IsScriptEnabled, TRUE, "page scripts");
        set(*settings, &ICoreWebView2Settings::put_IsStatusBarEnabled, FALSE, "the status bar");
        set(*settings, &ICoreWebView2Settings::put_AreDefaultContextMenusEnabled, TRUE, "the context menu");
        set(*settings, &ICoreWebView2Settings::put_AreDevToolsEnabled, FALSE, "developer tools");
        set(*settings, &ICoreWebView2Settings::put_IsZoomControlEnabled, FALSE, "zoom by keys and wheel");
        set(*settings, &ICoreWebView2Settings5::put_IsPinchZoomEnabled, FALSE, "pinch zoom");
        set(*settings, &ICoreWebView2Settings6::put_IsSwipeNavigationEnabled, FALSE, "swipe navigation");
        set(*settings, &ICoreWebView2Settings4::put_IsGeneralAutofillEnabled, TRUE, "general autofill");
    }
    set_color_scheme(web_view, scheme);
}

} // namespace tarion2::platform::win32::webview2
