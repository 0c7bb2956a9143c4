#include "save_names.hpp"

#include <algorithm>
#include <initializer_list>
#include <random>

namespace tarion2 {

namespace {

// A longer "extension" is part of the name, so shortening never has to cut into it.
constexpr std::size_t longest_extension = 16;

constexpr std::string_view part_prefix = ".tarion2-";
constexpr std::string_view part_suffix = ".part";
constexpr std::string_view record_suffix = ".name";
constexpr std::string_view record_header = "tarion2 publication\n";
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

std::string publication_record_name(std::string_view part_file_name) {
    return std::string(part_file_name.substr(0, part_file_name.size() - part_suffix.size())) + std::string(record_suffix);
}

std::optional<std::string> part_file_of_record(std::string_view name) {
    if (!name.ends_with(record_suffix)) {
        return std::nullopt;
    }
    auto part = std::string(name.substr(0, name.size() - record_suffix.size())) + std::string(part_suffix);
    return is_part_file_name(part) ? std::optional(std::move(part)) : std::nullopt;
}

// The header, then each name ended by a NUL, which no file name holds: only a record written
// to its end has both.
std::string publication_record_text(const PublicationIntent& intent) {
    std::string text(record_header);
    for (const auto& name : {intent.requested, intent.reserved}) {
        text += name;
        text += '\0';
    }
    return text;
}

std::optional<PublicationIntent> read_publication_record(std::string_view text) {
    if (!text.starts_with(record_header)) {
        return std::nullopt;
    }
    text.remove_prefix(record_header.size());
    const auto first_end = text.find('\0');
    if (first_end == std::string_view::npos || text.find('\0', first_end + 1) != text.size() - 1) {
        return std::nullopt;
    }
    PublicationIntent intent{std::string(text.substr(0, first_end)),
                             std::string(text.substr(first_end + 1, text.size() - first_end - 2))};
    if (intent.requested.empty() || intent.reserved.empty() || intent.reserved.find('/') != std::string::npos ||
        intent.reserved == "." || intent.reserved == "..") {
        return std::nullopt;
    }
    return intent;
}

} // namespace tarion2
