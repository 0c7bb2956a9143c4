#pragma once

#include <string_view>

namespace tarion2 {

// One window of the application; every value is fixed at build time.
struct WindowConfig {
    std::string_view label;
    std::string_view title;
    std::string_view start_page; // a path on the backend's application-local origin
    int width;  // logical pixels, the desktop's scale factor is applied on top
    int height;
    bool resizable;
};

inline constexpr WindowConfig main_window{
    .label = "main",
    .title = "tarion2",
    .start_page = "/index.html",
    .width = 800,
    .height = 600,
    .resizable = true,
};

} // namespace tarion2
