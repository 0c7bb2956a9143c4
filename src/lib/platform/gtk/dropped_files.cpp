/*
 * Trades dropped files for one-time addresses. offer() stores a file under a fresh random token
 * and returns the prefix plus that token; take() strips the same prefix, looks up the rest and
 * erases the entry, so a second request finds nothing.
 */
#include "dropped_files.hpp"

#include "origin.hpp"

#include <random>

namespace tarion2::platform::gtk {

namespace {

constexpr std::string_view dropped_path = "/.dropped/";
constexpr std::size_t token_length = 32; // hex digits: 128 random bits

std::string random_token() {
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device random; // the system's unpredictable source
    std::uniform_int_distribution<int> digit(0, 15);
    std::string token(token_length, '0');
    for (char& c : token) {
        c = digits[digit(random)];
    }
    return token;
}

std::string prefix() {
    return std::string(local_origin) + std::string(dropped_path);
}

} // namespace

std::string DroppedFiles::offer(std::filesystem::path file) {
    std::string token = random_token();
    files_.emplace(token, std::move(file));
    return prefix() + token;
}

std::optional<std::filesystem::path> DroppedFiles::take(std::string_view url) {
    const std::string start = prefix();
    if (!url.starts_with(start)) {
        return std::nullopt;
    }
    // The rest must equal a token exactly; anything appended to the address makes the lookup fail.
    const auto found = files_.find(url.substr(start.size()));
    if (found == files_.end()) {
        return std::nullopt;
    }
    // Moved out first, because erasing destroys the entry.
    auto file = std::move(found->second);
    files_.erase(found);
    return file;
}

} // namespace tarion2::platform::gtk
