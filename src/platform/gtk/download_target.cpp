#include "download_target.hpp"

#include "save_rules.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

Error folder_error(const std::filesystem::path& folder, const std::string& reason) {
    return Error{"cannot save in " + folder.string() + ": " + reason};
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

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
Expected<std::filesystem::path> create_part_file(const std::filesystem::path& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto path = folder / new_part_file_name();
        const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.get() >= 0) {
            return path;
        }
        if (errno != EEXIST) {
            return folder_error(folder, std::strerror(errno));
        }
    }
    return folder_error(folder, "no free name for a part file");
}

// Where a file system cannot flush a file or folder at all, there is nothing to wait for.
bool cannot_flush(int error) {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Writes what the disk holds of `path` (a file, or a folder's entries) from its caches to the disk.
Status flush(const std::filesystem::path& path, int open_flags) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | open_flags));
    if (file.get() < 0 || (::fsync(file.get()) != 0 && !cannot_flush(errno))) {
        return Error{std::strerror(errno)};
    }
    return Done{};
}

// What came of one way of giving the part file a name.
struct Outcome {
    enum { published, taken, unsupported, failed } result;
    int error = 0;
};

Outcome outcome_of_errno(int error, std::initializer_list<int> unsupported) {
    if (error == EEXIST) {
        return {Outcome::taken};
    }
    for (const int kind : unsupported) {
        if (error == kind) {
            return {Outcome::unsupported, error};
        }
    }
    return {Outcome::failed, error};
}

// The one call that does it, where the file system has it.
Outcome rename_without_replacing(const std::filesystem::path& part, const std::filesystem::path& target) {
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        return {Outcome::published};
    }
    return outcome_of_errno(errno, {EINVAL, ENOSYS, ENOTSUP, EOPNOTSUPP});
}

// A second name fails on a taken name too, and the file appears complete under it.
Outcome link_then_remove_part(const std::filesystem::path& part, const std::filesystem::path& target) {
    if (::link(part.c_str(), target.c_str()) != 0) {
        return outcome_of_errno(errno, {EPERM, ENOSYS, ENOTSUP, EOPNOTSUPP});
    }
    ::unlink(part.c_str());
    return {Outcome::published};
}

// FAT and exFAT have neither: the name is taken with an empty file of ours, which the part
// file then replaces in one rename. Only that empty reservation is ever seen under the name.
Outcome reserve_then_rename(const std::filesystem::path& part, const std::filesystem::path& target) {
    {
        const FileDescriptor reservation(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (reservation.get() < 0) {
            return outcome_of_errno(errno, {});
        }
    }
    if (::rename(part.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        return {Outcome::failed, error};
    }
    return {Outcome::published};
}

// In order of preference; a file system that refuses one way is asked the next.
using PublishingWay = Outcome (*)(const std::filesystem::path& part, const std::filesystem::path& target);
constexpr PublishingWay publishing_ways[] = {rename_without_replacing, link_then_remove_part, reserve_then_rename};

bool is_left_over_part_file(int folder, const char* name, std::chrono::system_clock::time_point now) {
    struct stat status {};
    if (!is_part_file_name(name) || ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    const auto modified = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && now - modified > part_file_left_over_after;
}

} // namespace

Expected<PartFile> PartFile::create(const std::vector<DownloadFolder>& folders) {
    std::string reasons;
    for (const auto& folder : folders) {
        const auto ready = ensure_folder(folder);
        auto created = ready ? create_part_file(folder.path) : Expected<std::filesystem::path>(ready.error());
        if (created) {
            return PartFile(std::move(created).value());
        }
        reasons += (reasons.empty() ? "" : "; ") + created.error().message;
    }
    return Error{reasons.empty() ? "no folder to save in" : reasons};
}

PartFile::PartFile(PartFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

PartFile::~PartFile() {
    discard();
}

Expected<std::filesystem::path> PartFile::publish(std::string_view name, const NameEncoder& encode) {
    const auto folder = path_.parent_path();
    if (const auto flushed = flush(path_, 0); !flushed) {
        discard();
        return folder_error(folder, "cannot write the save to the disk: " + flushed.error().message);
    }
    std::size_t way = 0;
    Outcome last{Outcome::failed};
    const auto free_name = first_free_name(name, encode, [&](const std::string& candidate) {
        last = publishing_ways[way](path_, folder / candidate);
        while (last.result == Outcome::unsupported && way + 1 < std::size(publishing_ways)) {
            last = publishing_ways[++way](path_, folder / candidate);
        }
        return last.result == Outcome::taken ? NameTry::taken : NameTry::ended;
    });
    if (!free_name) {
        discard();
        return folder_error(folder, "every name up to \"" + numbered_file_name(name, most_numbered_names, encode) +
                                        "\" is taken");
    }
    if (last.result != Outcome::published) {
        discard();
        return folder_error(folder, std::strerror(last.error));
    }
    path_.clear();
    auto saved = folder / *free_name;
    if (const auto flushed = flush(folder, O_DIRECTORY); !flushed) {
        return folder_error(folder, saved.filename().string() + " may not survive a power cut: " + flushed.error().message);
    }
    return saved;
}

void PartFile::discard() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

std::size_t remove_left_over_part_files(const std::filesystem::path& folder) {
    const FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        return 0;
    }
    const auto now = std::chrono::system_clock::now();
    std::size_t removed = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (is_left_over_part_file(directory.get(), name.c_str(), now) && ::unlinkat(directory.get(), name.c_str(), 0) == 0) {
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
