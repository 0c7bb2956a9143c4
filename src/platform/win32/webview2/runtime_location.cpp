#include "runtime_location.hpp"

#include "../debug_log.hpp"
#include "../registry_string.hpp"
#include "../wide_text.hpp"

#include <array>
#include <charconv>

namespace tarion2::platform::win32::webview2 {

namespace {

using Version = std::array<unsigned, 4>;

// The first runtime with the interfaces and the loader entry point this program uses.
constexpr Version oldest_usable{86, 0, 616, 0};

// Tried in this order: stable, beta, dev, canary, internal.
constexpr std::array<std::wstring_view, 5> channels{
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
    L"{BE59E8FD-089A-411B-A3B0-051D9E417818}",
};

// A 32-bit installer registers under WOW6432Node.
constexpr std::array<std::wstring_view, 2> client_state_keys{
    L"Software\\Microsoft\\EdgeUpdate\\ClientState\\",
    L"Software\\WOW6432Node\\Microsoft\\EdgeUpdate\\ClientState\\",
};

std::optional<Version> parse_version(std::wstring_view wide) {
    const auto text = narrow(wide);
    const char* at = text.data();
    const char* const end = at + text.size();
    Version version{};
    for (std::size_t part = 0; part < version.size(); ++part) {
        if (part > 0 && (at == end || *at++ != '.')) {
            return std::nullopt;
        }
        const auto [next, error] = std::from_chars(at, end, version[part]);
        if (error != std::errc{}) {
            return std::nullopt;
        }
        at = next;
    }
    return at == end ? std::optional(version) : std::nullopt;
}

std::optional<std::wstring> read_registry(HKEY root, const std::wstring& key) {
    return read_registry_string(root, key, L"EBWebView");
}

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

bool is_usable_version(std::wstring_view version) {
    const auto parsed = parse_version(version);
    return parsed && *parsed >= oldest_usable;
}

std::optional<std::filesystem::path> find_engine_library(const RegistryRead& read, const FileExists& exists) {
    const std::array<HKEY, 2> roots{HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
    for (const auto channel : channels) {
        for (const auto root : roots) {
            for (const auto key : client_state_keys) {
                auto folder = read(root, std::wstring(key).append(channel));
                if (!folder) {
                    continue;
                }
                while (!folder->empty() && (folder->back() == L'\\' || folder->back() == L'/')) {
                    folder->pop_back();
                }
                const std::filesystem::path version_folder(*folder);
                if (!is_usable_version(version_folder.filename().native())) {
                    debug_log("passing over the engine at " + narrow(*folder) + ": not a usable version");
                    continue;
                }
                auto library = version_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
                if (!exists(library)) {
                    debug_log("passing over the engine at " + narrow(*folder) + ": " + narrow(library.native()) +
                              " is missing");
                    continue;
                }
                return library;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_engine_library() {
    return find_engine_library(read_registry, is_file);
}

} // namespace tarion2::platform::win32::webview2
