#pragma once

#include "engine_api.hpp"

#include <filesystem>

namespace tarion2::platform::win32::webview2 {

// Loads the engine's client library and asks it for an environment that keeps its profile in
// `data_folder`. The handler gets the environment, or the reason there is none, on this
// thread's message loop. Throws an EngineFailure when the engine cannot even be asked.
void create_environment(const std::filesystem::path& library, const std::filesystem::path& data_folder,
                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

} // namespace tarion2::platform::win32::webview2
