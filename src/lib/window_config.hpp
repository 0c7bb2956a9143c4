#pragma once

#include <string_view>

namespace tarion2 {

// One window of the application; every value is fixed at build time.
struct WindowConfig {
    std::string_view label;
    std::string_view title;
    std::string_view start_url;
    int width;  // logical pixels, the desktop's scale factor is applied on top
    int height;
    bool resizable;
};

// The custom scheme and host of the application-local origin: WebKitGTK cannot intercept
// plain http, so the page is served from a registered scheme instead.
inline constexpr std::string_view local_scheme = "app";
inline constexpr std::string_view local_origin = "app://localhost";

inline constexpr WindowConfig main_window{
    .label = "main",
    .title = "tarion2",
    .start_url = "app://localhost/index.html",
    .width = 800,
    .height = 600,
    .resizable = true,
};

} // namespace tarion2
