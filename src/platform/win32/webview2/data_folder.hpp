#pragma once

#include "expected.hpp"

#include <filesystem>

namespace tarion2::platform::win32::webview2 {

// Where the engine keeps its profile: the user's local application-data folder joined with
// the application identifier, created with any missing parents.
Expected<std::filesystem::path> ensure_data_folder();

} // namespace tarion2::platform::win32::webview2
