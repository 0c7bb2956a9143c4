#pragma once

#include "expected.hpp"
#include "file_descriptor.hpp"
#include "publication.hpp"
#include "save_names.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarion2::platform::gtk {

// Saves on a POSIX file system: where the naming rules of save_names.hpp meet the disk. Every
// call here may wait on the disk (a stalled network share waits without end), so none is
// made on the GTK main thread.

// A folder a download may go to, in order of preference.
struct DownloadFolder {
    std::filesystem::path path;
    bool create_when_missing; // the home folder is used only as it is
};

// A download being written: a hidden part file in the folder it will be saved in, so a save
// appears under its own name complete or not at all. The file is removed unless it is published.
// The folder is opened once, and the part file and its names addressed under it (folder.hpp).
class PartFile {
public:
    // Creates the part file in the first of `folders` that takes it.
    static Expected<PartFile> create(const std::vector<DownloadFolder>& folders);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) noexcept;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile();

    // Where the engine writes it; empty once published or discarded.
    [[nodiscard]] std::filesystem::path path() const { return name_.empty() ? std::filesystem::path() : folder_ / name_; }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

    // Flushes what was written to the disk, gives it the first free numbered form of `name`
    // in its folder, never replacing anything there, and flushes the folder: after a power
    // cut the save is there complete or not at all. The part file is gone afterwards, whatever
    // the outcome. A folder that cannot be flushed is told to `warn`: the save is there.
    Expected<std::filesystem::path> publish(std::string_view name, const NameEncoder& encode = {},
                                            const Warning& warn = {});

    // Removes what was written.
    void discard();

private:
    PartFile(FileDescriptor directory, std::filesystem::path folder, std::string name)
        : directory_(std::move(directory)), folder_(std::move(folder)), name_(std::move(name)) {}
    FileDescriptor directory_;
    std::filesystem::path folder_;
    std::string name_; // empty once published or discarded
};

// Removes the user's own part files in `folder` that interrupted saves left there (see
// part_file_left_over_after), but for those with a record beside them (interrupted_saves.hpp);
// returns how many.
std::size_t remove_left_over_part_files(const std::filesystem::path& folder);

// Whether `size` more bytes fit in the free space of `folder`; true when that cannot be told.
bool has_room(const std::filesystem::path& folder, std::uint64_t size);

} // namespace tarion2::platform::gtk
