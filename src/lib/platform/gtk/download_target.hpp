#pragma once

#include "../../expected.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarion2::platform::gtk {

// A folder a download may go to, in order of preference.
struct DownloadFolder {
    std::filesystem::path path;
    bool create_when_missing; // the home folder is used only as it is
};

// Turns a name as the page gives it (UTF-8) into the bytes stored on the disk.
using NameEncoder = std::function<std::string(std::string_view utf8)>;

// The longest file name (in bytes) the usual Linux file systems take.
inline constexpr std::size_t longest_file_name = 255;

// The file name a download is stored under: the last component of the suggested name, or
// "download" when that leaves nothing usable.
std::string download_file_name(std::string_view suggested);

// `name` with a number before its extension: 0 gives the name itself, 1 gives
// "name (1).sav", and so on. A leading dot starts no extension (".config (1)"). The stem is
// shortened, a whole UTF-8 character at a time, until the encoded name fits `longest` bytes.
std::string numbered_file_name(std::string_view name, unsigned number, const NameEncoder& encode = {},
                               std::size_t longest = longest_file_name);

// A download being written: a hidden ".tarion2-XXXXXXXX.part" file in the folder it will be
// saved in, so a save appears under its own name complete or not at all. The file is removed
// unless it is published.
class PartFile {
public:
    // Creates the part file in the first of `folders` that takes it.
    static Expected<PartFile> create(const std::vector<DownloadFolder>& folders);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) noexcept;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] std::filesystem::path folder() const { return path_.parent_path(); }

    // Gives the finished file the first free numbered form of `name` in its folder, never
    // replacing anything there; the part file is gone afterwards.
    Expected<std::filesystem::path> publish(std::string_view name, const NameEncoder& encode = {});

    // Removes what was written.
    void discard();

private:
    explicit PartFile(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_; // empty once published or discarded
};

// Whether `size` more bytes fit in the free space of `folder`; true when that cannot be told.
bool has_room(const std::filesystem::path& folder, std::uint64_t size);

} // namespace tarion2::platform::gtk
