#include "save_names.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <random>
#include <vector>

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

// A requested name is the page's, shortened only in its numbered forms; one that would be
// longer than a 255-byte name in any legacy encoding is none this program gives.
constexpr std::size_t longest_requested_name = 4 * longest_file_name;

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// `name` with each control character (C0, DEL and C1, as UTF-8) as "_", as the page does.
std::string without_control_characters(std::string_view name) {
    std::string clean;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool c1 = byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
                        is_utf8_continuation(name[i + 1]);
        if (byte < 0x20 || byte == 0x7F || c1) {
            clean += '_';
            i += c1 ? 1 : 0;
        } else {
            clean += name[i];
        }
    }
    return clean;
}

// The fields of a record after its header, each ended by a NUL; nothing when the last one is
// not ended.
std::optional<std::vector<std::string_view>> nul_ended_fields(std::string_view text) {
    std::vector<std::string_view> fields;
    while (!text.empty()) {
        const auto end = text.find('\0');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        fields.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return fields;
}

// A number as this program writes it (decimal, no sign but "-", no leading zeros), else nothing.
template <typename Number>
std::optional<Number> canonical_number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || std::to_string(value) != text) {
        return std::nullopt;
    }
    return value;
}

std::string identity_text(const FileIdentity& identity) {
    return std::to_string(identity.device) + " " + std::to_string(identity.file) + " " +
           std::to_string(identity.modified_seconds) + " " + std::to_string(identity.modified_nanoseconds);
}

std::optional<FileIdentity> read_identity(std::string_view text) {
    std::vector<std::string_view> parts;
    for (auto space = text.find(' '); ; space = text.find(' ')) {
        parts.push_back(text.substr(0, space));
        if (space == std::string_view::npos) {
            break;
        }
        text.remove_prefix(space + 1);
    }
    if (parts.size() != 4) {
        return std::nullopt;
    }
    const auto device = canonical_number<std::uint64_t>(parts[0]);
    const auto file = canonical_number<std::uint64_t>(parts[1]);
    const auto seconds = canonical_number<std::int64_t>(parts[2]);
    const auto nanoseconds = canonical_number<std::int64_t>(parts[3]);
    if (!device || !file || !seconds || !nanoseconds || *nanoseconds < 0 || *nanoseconds >= 1'000'000'000) {
        return std::nullopt;
    }
    return FileIdentity{*device, *file, *seconds, *nanoseconds};
}

} // namespace

std::string download_file_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of('/');
    auto name = without_control_characters(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    if (name.empty() || name == "." || name == "..") {
        return "download";
    }
    return name;
}

bool is_plain_file_name(std::string_view name, std::size_t longest) {
    return !name.empty() && name.size() <= longest && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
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
                                           const std::function<NameTry(const std::string& candidate)>& try_name,
                                           unsigned first, unsigned last) {
    for (unsigned number = first; number <= last; ++number) {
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

// The header, then each name ended by a NUL, which no file name holds, then the reservation's
// identity once it is made: only a record written to its end has its last NUL.
std::string publication_record_text(const PublicationIntent& intent) {
    std::string text(record_header);
    for (const auto& field : {intent.requested, intent.reserved}) {
        text += field;
        text += '\0';
    }
    if (intent.reservation) {
        text += identity_text(*intent.reservation);
        text += '\0';
    }
    return text;
}

std::optional<PublicationIntent> read_publication_record(std::string_view text) {
    if (!text.starts_with(record_header)) {
        return std::nullopt;
    }
    const auto fields = nul_ended_fields(text.substr(record_header.size()));
    if (!fields || fields->size() < 2 || fields->size() > 3) {
        return std::nullopt;
    }
    PublicationIntent intent{std::string((*fields)[0]), std::string((*fields)[1])};
    if (fields->size() == 3 && !(intent.reservation = read_identity((*fields)[2]))) {
        return std::nullopt;
    }
    if (intent.requested.size() > longest_requested_name || download_file_name(intent.requested) != intent.requested ||
        !is_plain_file_name(intent.reserved)) {
        return std::nullopt;
    }
    return intent;
}

std::optional<unsigned> reserved_number(const PublicationIntent& intent, const NameEncoder& encode) {
    // 0, or the number numbered_file_name puts in before the extension: one of the last few
    // " (N)" in the name, as an extension of up to 16 bytes may hold a few of its own.
    constexpr std::size_t most_in_extension = 3;
    std::vector<unsigned> numbers{0};
    constexpr std::string_view opening = " (";
    for (auto at = intent.reserved.rfind(opening); at != std::string::npos && numbers.size() <= most_in_extension + 1;
         at = at > 0 ? intent.reserved.rfind(opening, at - 1) : std::string::npos) {
        const auto digits = at + opening.size();
        const auto closing = intent.reserved.find(')', digits);
        const auto number =
            closing == std::string::npos
                ? std::nullopt
                : canonical_number<unsigned>(std::string_view(intent.reserved).substr(digits, closing - digits));
        if (number && *number >= 1 && *number <= most_numbered_names) {
            numbers.push_back(*number);
        }
    }
    for (const unsigned number : numbers) {
        if (numbered_file_name(intent.requested, number, encode) == intent.reserved) {
            return number;
        }
    }
    return std::nullopt;
}

} // namespace tarion2
