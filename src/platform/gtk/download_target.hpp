#pragma once

#include "expected.hpp"
#include "save_names.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarion2::platform::gtk {

// Saves on a POSIX file system: where the naming rules of save_names.hpp meet the disk. Every
// call here may wait on the disk (a stalled network share waits without end), so none is
// made on the GTK main thread.

// Says what went wrong without making a save fail, for the log.
using Warning = std::function<void(const std::string& message)>;

// A folder a download may go to, in order of preference.
struct DownloadFolder {
    std::filesystem::path path;
    bool create_when_missing; // the home folder is used only as it is
};

// A download being written: a hidden part file in the folder it will be saved in, so a save
// appears under its own name complete or not at all. The file is removed unless it is published.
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

    // Flushes what was written to the disk, gives it the first free numbered form of `name`
    // in its folder, never replacing anything there, and flushes the folder: after a power
    // cut the save is there complete or not at all. The part file is gone afterwards, whatever
    // the outcome. A folder that cannot be flushed is told to `warn`: the save is there.
    Expected<std::filesystem::path> publish(std::string_view name, const NameEncoder& encode = {},
                                            const Warning& warn = {});

    // Removes what was written.
    void discard();

private:
    explicit PartFile(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_; // empty once published or discarded
};

// Finishes the saves in `folder` that a crash, a kill or an unplugged disk interrupted while
// they took a name by reservation: each complete part file takes the name it had reserved
// while that is still its own empty file, else the first free one, never replacing another
// file. Returns where they went; one that cannot be finished yet is told to `warn`.
std::vector<std::filesystem::path> finish_interrupted_saves(const std::filesystem::path& folder,
                                                           const NameEncoder& encode, const Warning& warn = {});

// Removes the user's own part files in `folder` that interrupted saves left there (see
// part_file_left_over_after), but for those finish_interrupted_saves may finish; returns how
// many.
std::size_t remove_left_over_part_files(const std::filesystem::path& folder);

// Whether `size` more bytes fit in the free space of `folder`; true when that cannot be told.
bool has_room(const std::filesystem::path& folder, std::uint64_t size);

} // namespace tarion2::platform::gtk
