#include "request.hpp"

#include "content_type.hpp"

#include <optional>

namespace tarion2 {

namespace {

std::optional<int> hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const auto high = hex_value(text[i + 1]);
        const auto low = hex_value(text[i + 2]);
        if (!high || !low) {
            return std::nullopt;
        }
        decoded += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    return decoded;
}

// The store path a URL asks for, or nothing when the URL is not one of this origin's.
std::optional<std::string> requested_path(std::string_view url, std::string_view origin) {
    if (!url.starts_with(origin)) {
        return std::nullopt;
    }
    auto path = url.substr(origin.size());
    path = path.substr(0, path.find_first_of("?#"));
    if (!path.empty() && !path.starts_with('/')) {
        return std::nullopt;
    }
    if (path.ends_with('/')) {
        path.remove_suffix(1);
    }
    auto decoded = percent_decode(path);
    if (!decoded) {
        return std::nullopt;
    }
    if (decoded->starts_with('/')) {
        decoded->erase(0, 1);
    }
    if (decoded->empty()) {
        return "index.html";
    }
    return decoded;
}

Response plain_text(int status, std::string reason, std::string body) {
    return {status, std::move(reason), "text/plain", {{"Content-Type", "text/plain"}}, std::move(body)};
}

} // namespace

Response resolve_request(std::string_view url, std::string_view origin, const PageStore& store) {
    const auto path = requested_path(url, origin);
    if (!path) {
        return plain_text(400, "Bad Request", "Bad Request");
    }
    for (const auto& candidate : {*path, *path + ".html", *path + "/index.html", std::string("index.html")}) {
        if (!store.contains(candidate)) {
            continue;
        }
        auto content = store.read(candidate);
        if (!content) {
            return plain_text(500, "Internal Server Error", content.error().message);
        }
        const std::string type(content_type_for(candidate));
        return {200,
                "OK",
                type,
                {{"Content-Type", type}, {"Access-Control-Allow-Origin", std::string(origin)}},
                std::move(content).value()};
    }
    return plain_text(500, "Internal Server Error", "asset not found: " + *path);
}

} // namespace tarion2
