/*
 * Reserves a file under a random temporary name and later gives it its final name by a move that
 * refuses to replace. PartFile::create walks the folders in order until one accepts an empty part
 * file; publish then tries numbered names in that same folder. An empty path_ marks a PartFile
 * that owns nothing, so discard can be repeated and a moved-from object deletes nothing.
 */
#include "download_target.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

// Beyond this many numbered names the folder is taken to be unusable, not searched forever.
constexpr unsigned max_number = 9999;
// A longer "extension" is part of the name, so shortening never has to cut into it.
constexpr std::size_t longest_extension = 16;
constexpr std::string_view part_prefix = ".tarion2-";
constexpr std::string_view part_suffix = ".part";

Error folder_error(const std::filesystem::path& folder, const std::string& reason) {
    return Error{"cannot save in " + folder.string() + ": " + reason};
}

Status ensure_folder(const DownloadFolder& folder) {
    std::error_code error;
    if (folder.create_when_missing) {
        std::filesystem::create_directories(folder.path, error);
        if (error) {
            return folder_error(folder.path, error.message());
        }
    }
    // For a folder that must already exist this is the only check; it is never created here.
    if (!std::filesystem::is_directory(folder.path, error)) {
        return folder_error(folder.path, error ? error.message() : "not a folder");
    }
    return Done{};
}

std::string random_letters(std::size_t count) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    // The bounds are inclusive and sizeof counts the terminating zero: 37 - 2 = 35 is the index of
    // the last character.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string text(count, 'a');
    for (char& c : text) {
        c = letters[pick(random)];
    }
    return text;
}

// A new empty file of a free part-file name in `folder`; created with the usual mode, so the
// saved file gets the permissions any new file of the user's gets.
Expected<std::filesystem::path> create_part_file(const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto path = folder / (std::string(part_prefix) + random_letters(8) + std::string(part_suffix));
        // O_EXCL makes the check and the creation one step, so a file that already has this name
        // is never opened.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            return folder_error(folder, std::strerror(errno));
        }
    }
    return folder_error(folder, "no free name for a part file");
}

// Moves `from` to `to` unless `to` exists; errno is EEXIST when it does.
bool move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two mean the flag is not supported here. Any other errno, EEXIST included, is left for
    // the caller to read.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without that kind of rename: a new link fails the same way on a taken name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string download_file_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of('/');
    std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    // "." and ".." name folders, and a zero byte would cut the path short in system calls. A
    // suggestion ending in "/" arrives here empty.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        return "download";
    }
    return name;
}

std::string numbered_file_name(std::string_view name, unsigned number, const NameEncoder& encode, std::size_t longest) {
    const auto dot = name.find_last_of('.');
    // The 16 bytes include the dot: "game.sav" splits into "game" and ".sav".
    const bool has_extension = dot != std::string_view::npos && dot != 0 && name.size() - dot <= longest_extension;
    const auto extension = has_extension ? name.substr(dot) : std::string_view{};
    auto stem = name.substr(0, name.size() - extension.size());
    const std::string suffix = number == 0 ? "" : " (" + std::to_string(number) + ")";
    for (;;) {
        std::string candidate = std::string(stem) + suffix + std::string(extension);
        if (encode) {
            candidate = encode(candidate);
        }
        // The encoded size is measured, since encoding can change the length. With 255 bytes
        // allowed, 255 letters plus " (1)" and ".sav" make 263, so eight letters go.
        if (candidate.size() <= longest || stem.size() <= 1) {
            return candidate;
        }
        // One whole character off the end of the stem.
        auto end = stem.size() - 1;
        // Steps back to the character's first byte: for a three-byte character, end goes from size
        // - 1 to size - 3.
        while (end > 0 && is_utf8_continuation(stem[end])) {
            --end;
        }
        stem = stem.substr(0, end > 0 ? end : 1);
    }
}

Expected<PartFile> PartFile::create(const std::vector<DownloadFolder>& folders) {
    std::string reasons;
    for (const auto& folder : folders) {
        const auto ready = ensure_folder(folder);
        auto created = ready ? create_part_file(folder.path) : Expected<std::filesystem::path>(ready.error());
        if (created) {
            return PartFile(std::move(created).value());
        }
        // Each refusal is kept, so if no folder works the error gives the reason for every one.
        reasons += (reasons.empty() ? "" : "; ") + created.error().message;
    }
    return Error{reasons.empty() ? "no folder to save in" : reasons};
}

// The source must end up empty, or its destructor would unlink the file that now belongs here.
PartFile::PartFile(PartFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        // Removes the file held so far before taking over the other; without the self-check this
        // would delete the very file being assigned.
        discard();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

PartFile::~PartFile() {
    discard();
}

// On failure path_ is kept, so the part file can still be discarded, at the latest by the
// destructor.
Expected<std::filesystem::path> PartFile::publish(std::string_view name, const NameEncoder& encode) {
    const auto folder = path_.parent_path();
    for (unsigned number = 0; number <= max_number; ++number) {
        auto target = folder / numbered_file_name(name, number, encode);
        if (move_without_replacing(path_, target)) {
            path_.clear();
            return target;
        }
        // Only a taken name is worth another number; any other error ends the search.
        if (errno != EEXIST) {
            return folder_error(folder, std::strerror(errno));
        }
    }
    return folder_error(folder, "every name up to \"" + numbered_file_name(name, max_number, encode) + "\" is taken");
}

void PartFile::discard() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

bool has_room(const std::filesystem::path& folder, std::uint64_t size) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) {
        return true;
    }
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize. Widening first
    // makes the product 64-bit.
    return static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize >= size;
}

} // namespace tarion2::platform::gtk
