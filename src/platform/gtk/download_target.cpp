#include "download_target.hpp"

#include "folder.hpp"
#include "save_rules.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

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
    if (!std::filesystem::is_directory(folder.path, error)) {
        return folder_error(folder.path, error ? error.message() : "not a folder");
    }
    return Done{};
}

// A new empty file of a free part-file name in `folder`; created with the usual mode, so the
// saved file gets the permissions any new file of the user's gets.
Expected<std::string> create_part_file(int folder, const std::filesystem::path& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto name = new_part_file_name();
        const FileDescriptor file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.valid()) {
            return name;
        }
        if (errno != EEXIST) {
            return folder_error(path, std::strerror(errno));
        }
    }
    return folder_error(path, "no free name for a part file");
}

struct CreatedPart {
    FileDescriptor folder;
    std::string name;
};

Expected<CreatedPart> part_file_in(const DownloadFolder& folder) {
    if (const auto ready = ensure_folder(folder); !ready) {
        return ready.error();
    }
    auto opened = open_folder(folder.path);
    if (!opened) {
        return folder_error(folder.path, opened.error().message);
    }
    auto directory = std::move(opened).value();
    auto name = create_part_file(directory.get(), folder.path);
    if (!name) {
        return name.error();
    }
    return CreatedPart{std::move(directory), std::move(name).value()};
}

bool is_left_over_part_file(int folder, const std::string& name, std::chrono::system_clock::time_point now) {
    struct stat status {};
    if (!is_part_file_name(name) || !status_in(folder, name, status)) {
        return false;
    }
    // A complete save that is taking its name, or a record that is not ours: left alone.
    struct stat record {};
    if (status_in(folder, publication_record_name(name), record)) {
        return false;
    }
    const auto modified = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && now - modified > part_file_left_over_after;
}

} // namespace

Expected<PartFile> PartFile::create(const std::vector<DownloadFolder>& folders) {
    std::string reasons;
    for (const auto& folder : folders) {
        auto created = part_file_in(folder);
        if (created) {
            auto [directory, name] = std::move(created).value();
            return PartFile(std::move(directory), folder.path, std::move(name));
        }
        reasons += (reasons.empty() ? "" : "; ") + created.error().message;
    }
    return Error{reasons.empty() ? "no folder to save in" : reasons};
}

PartFile::PartFile(PartFile&& other) noexcept
    : directory_(std::move(other.directory_)), folder_(std::move(other.folder_)),
      name_(std::exchange(other.name_, {})) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        discard();
        directory_ = std::move(other.directory_);
        folder_ = std::move(other.folder_);
        name_ = std::exchange(other.name_, {});
    }
    return *this;
}

PartFile::~PartFile() {
    discard();
}

Expected<std::filesystem::path> PartFile::publish(std::string_view name, const NameEncoder& encode,
                                                  const Warning& warn) {
    if (const auto flushed = flush_in(directory_.get(), name_); !flushed) {
        discard();
        return folder_error(folder_, "cannot write the save to the disk: " + flushed.error().message);
    }
    Publication publication(directory_.get(), folder_, name_, std::string(name), encode, warn);
    auto saved = publication.under_free_name();
    if (saved) {
        name_.clear();
    } else {
        discard(); // before its record goes
    }
    publication.remove_record();
    return saved;
}

void PartFile::discard() {
    if (!name_.empty()) {
        ::unlinkat(directory_.get(), name_.c_str(), 0);
        name_.clear();
    }
}

std::size_t remove_left_over_part_files(const std::filesystem::path& folder) {
    const auto directory = open_folder(folder);
    if (!directory) {
        return 0;
    }
    const int fd = directory.value().get();
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    for (const auto& name : names_in(fd)) {
        if (is_left_over_part_file(fd, name, now) && ::unlinkat(fd, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

bool has_room(const std::filesystem::path& folder, std::uint64_t size) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) {
        return true;
    }
    return fits_on_disk(static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize,
                        static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize, size);
}

} // namespace tarion2::platform::gtk
