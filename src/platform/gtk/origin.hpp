#pragma once

#include <string_view>

namespace tarion2::platform::gtk {

// The application-local origin: WebKitGTK cannot intercept plain http, so the page is served
// from a custom scheme registered with the engine.
inline constexpr std::string_view local_scheme = "app";
inline constexpr std::string_view local_origin = "app://localhost";

} // namespace tarion2::platform::gtk
