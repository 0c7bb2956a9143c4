#pragma once

#include <string_view>

namespace tarion2::platform::win32 {

// The application-local origin: plain http with a fixed local host name. The engine hands every
// request for it to the host, so nothing under this name ever reaches the network.
inline constexpr std::string_view local_origin = "http://tarion2.localhost";

} // namespace tarion2::platform::win32
