#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarion2::platform::win32::webview2 {

// The string value `EBWebView` under a registry key, if there is one.
using RegistryRead = std::function<std::optional<std::wstring>(HKEY root, const std::wstring& key)>;
using FileExists = std::function<bool(const std::filesystem::path&)>;

// The client library of the first usable engine installed for this user: channels from the
// most stable on, each registered per user before per machine. A runtime older than the
// oldest we speak to, or whose folder lacks the library, is passed over. Only installed
// runtimes count: no environment variable (such as the one naming a fixed-version runtime)
// chooses the code this program loads.
std::optional<std::filesystem::path> find_engine_library(const RegistryRead& read, const FileExists& exists);
std::optional<std::filesystem::path> find_engine_library();

// Whether a runtime version ("120.0.2210.91") is one we can use.
bool is_usable_version(std::wstring_view version);

} // namespace tarion2::platform::win32::webview2
