#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace tarion2 {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"txt", "text/plain"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"wasm", "application/wasm"},
}};

} // namespace

std::string_view content_type_for(std::string_view path) {
    const auto name_start = path.find_last_of('/');
    const auto name = path.substr(name_start == std::string_view::npos ? 0 : name_start + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) {
        return "application/octet-stream";
    }
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto* found = std::find_if(types.begin(), types.end(),
                                     [&](const auto& entry) { return entry.first == extension; });
    return found == types.end() ? "application/octet-stream" : found->second;
}

} // namespace tarion2
