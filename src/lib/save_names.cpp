#include "save_names.hpp"

#include <algorithm>
#include <random>

namespace tarion2 {

namespace {

// A longer "extension" is part of the name, so shortening never has to cut into it.
constexpr std::size_t longest_extension = 16;

constexpr std::string_view part_prefix = ".tarion2-";
constexpr std::string_view part_suffix = ".part";
constexpr std::string_view part_letters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t part_letter_count = 8;

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string download_file_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of('/');
    std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        return "download";
    }
    return name;
}

std::string numbered_file_name(std::string_view name, unsigned number, const NameEncoder& encode, std::size_t longest) {
    const auto dot = name.find_last_of('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0 && name.size() - dot <= longest_extension;
    const auto extension = has_extension ? name.substr(dot) : std::string_view{};
    auto stem = name.substr(0, name.size() - extension.size());
    const std::string suffix = number == 0 ? "" : " (" + std::to_string(number) + ")";
    for (;;) {
        std::string candidate = std::string(stem) + suffix + std::string(extension);
        if (encode) {
            candidate = encode(candidate);
        }
        if (candidate.size() <= longest || stem.size() <= 1) {
            return candidate;
        }
        // One whole character off the end of the stem.
        auto end = stem.size() - 1;
        while (end > 0 && is_utf8_continuation(stem[end])) {
            --end;
        }
        stem = stem.substr(0, end > 0 ? end : 1);
    }
}

std::optional<std::string> first_free_name(std::string_view name, const NameEncoder& encode,
                                           const std::function<NameTry(const std::string& candidate)>& try_name) {
    for (unsigned number = 0; number <= most_numbered_names; ++number) {
        auto candidate = numbered_file_name(name, number, encode);
        if (try_name(candidate) == NameTry::ended) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string new_part_file_name() {
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, part_letters.size() - 1);
    std::string name(part_prefix);
    for (std::size_t i = 0; i < part_letter_count; ++i) {
        name += part_letters[pick(random)];
    }
    return name + std::string(part_suffix);
}

bool is_part_file_name(std::string_view name) {
    if (name.size() != part_prefix.size() + part_letter_count + part_suffix.size() || !name.starts_with(part_prefix) ||
        !name.ends_with(part_suffix)) {
        return false;
    }
    const auto letters = name.substr(part_prefix.size(), part_letter_count);
    return std::all_of(letters.begin(), letters.end(),
                       [](char c) { return part_letters.find(c) != std::string_view::npos; });
}

} // namespace tarion2
