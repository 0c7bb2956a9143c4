#include "download_target.hpp"

#include "publication_record.hpp"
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
#include <optional>
#include <string>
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
    std::string reason = {}; // when failed
};

Outcome outcome_of_errno(int error, std::initializer_list<int> unsupported) {
    if (error == EEXIST) {
        return {Outcome::taken};
    }
    for (const int kind : unsupported) {
        if (error == kind) {
            return {Outcome::unsupported};
        }
    }
    return {Outcome::failed, std::strerror(error)};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the reservation at `target` while it is still the empty file open as `reservation`.
void remove_reservation_if_ours(const std::filesystem::path& target, int reservation) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(reservation, &opened) == 0 && ::lstat(target.c_str(), &named) == 0 && same_file(opened, named) &&
        named.st_size == 0) {
        ::unlink(target.c_str());
    }
}

// One complete, flushed part file taking the first free numbered form of a name in its
// folder, never replacing anything there. Where it takes a name by reservation, a record of
// it (publication_record.hpp) lets a later run finish what a crash interrupted.
class Publication {
public:
    Publication(std::filesystem::path part, std::string requested, const NameEncoder& encode, const Warning& warn,
                std::optional<PublicationRecord> record = std::nullopt)
        : part_(std::move(part)), folder_(part_.parent_path()), requested_(std::move(requested)), encode_(encode),
          warn_(warn), record_(std::move(record)) {}

    Expected<std::filesystem::path> under_free_name() {
        Outcome last{Outcome::failed};
        const auto free_name = first_free_name(requested_, encode_, [&](const std::string& candidate) {
            last = try_ways(folder_ / candidate);
            return last.result == Outcome::taken ? NameTry::taken : NameTry::ended;
        });
        if (!free_name) {
            return folder_error(folder_, "every name up to \"" + numbered_file_name(requested_, most_numbered_names, encode_) +
                                             "\" is taken");
        }
        return ended(last, folder_ / *free_name);
    }

    // A publication a crash interrupted: the name it had reserved, while that is still its
    // empty reservation, else the first free one as for any save.
    Expected<std::filesystem::path> finish() {
        const auto reserved = folder_ / record_->intent().reserved;
        const auto over = over_own_reservation(reserved);
        if (over.result == Outcome::published || over.result == Outcome::failed) {
            return ended(over, reserved);
        }
        requested_ = record_->intent().requested;
        return under_free_name();
    }

    // A failed publication leaves its record for a later run to try again.
    void leave_record() {
        if (record_) {
            record_->leave_for_later();
        }
    }

private:
    // The ways of taking a name, in order of preference; a file system that refuses one way is
    // asked the next. The reservation refuses only where a rename never replaces a file.
    enum Way : unsigned char { no_replace_rename, second_name, reserved_name, plain_rename };

    Outcome by_way(const std::filesystem::path& target) {
        switch (way_) {
        case no_replace_rename:
            return rename_without_replacing(target);
        case second_name:
            return link_then_remove_part(target);
        case reserved_name:
            return reserve_then_rename(target);
        case plain_rename:
            return rename_where_nothing_is_replaced(target);
        }
        return {Outcome::failed, "no way to take a name"};
    }

    Outcome try_ways(const std::filesystem::path& target) {
        auto outcome = by_way(target);
        while (outcome.result == Outcome::unsupported && way_ != plain_rename) {
            way_ = static_cast<Way>(way_ + 1);
            outcome = by_way(target);
        }
        return outcome;
    }

    // The folder is flushed once the name is taken: after a power cut the save is there
    // complete or not at all. The save is there even when that cannot be done (a folder this
    // user may write in but not read): the log says so.
    Expected<std::filesystem::path> ended(const Outcome& outcome, const std::filesystem::path& saved) {
        if (outcome.result != Outcome::published) {
            return folder_error(folder_, outcome.reason);
        }
        if (const auto flushed = flush(folder_, O_DIRECTORY); !flushed && warn_) {
            warn_("the folder of " + saved.string() + " cannot be flushed, so the save may not survive a power cut: " +
                  flushed.error().message);
        }
        return saved;
    }

    // The one call that does it, where the file system has it.
    Outcome rename_without_replacing(const std::filesystem::path& target) {
        if (::renameat2(AT_FDCWD, part_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return {Outcome::published};
        }
        return outcome_of_errno(errno, {EINVAL, ENOSYS, ENOTSUP, EOPNOTSUPP});
    }

    // A second name fails on a taken name too, and the file appears complete under it.
    Outcome link_then_remove_part(const std::filesystem::path& target) {
        if (::link(part_.c_str(), target.c_str()) != 0) {
            return outcome_of_errno(errno, {EPERM, ENOSYS, ENOTSUP, EOPNOTSUPP});
        }
        ::unlink(part_.c_str());
        return {Outcome::published};
    }

    // FAT and exFAT have neither: the name is taken with an empty file of ours, which the part
    // file then replaces in one rename. Only that empty reservation is ever seen under the
    // name, and the record made first tells a later run what was going on.
    Outcome reserve_then_rename(const std::filesystem::path& target) {
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {
            return {Outcome::taken};
        }
        if (const auto recorded = record(target); !recorded) {
            return {Outcome::failed, recorded.error().message};
        }
        const FileDescriptor reservation(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (reservation.get() < 0) {
            return outcome_of_errno(errno, {});
        }
        return replace_reservation(target, reservation.get());
    }

    // Where a rename never replaces a file (fusefat on FUSE 3), a plain rename is all it takes.
    Outcome rename_where_nothing_is_replaced(const std::filesystem::path& target) {
        if (::rename(part_.c_str(), target.c_str()) == 0) {
            return {Outcome::published};
        }
        return outcome_of_errno(errno, {});
    }

    // The part file over the reservation open as `reservation`. A file system that refuses to
    // replace a file has no need of a reservation: it is removed and the name taken by the
    // next way.
    Outcome replace_reservation(const std::filesystem::path& target, int reservation) {
        if (::rename(part_.c_str(), target.c_str()) == 0) {
            return {Outcome::published};
        }
        const int error = errno;
        remove_reservation_if_ours(target, reservation);
        return error == EEXIST ? Outcome{Outcome::unsupported} : Outcome{Outcome::failed, std::strerror(error)};
    }

    Outcome over_own_reservation(const std::filesystem::path& reserved) {
        const FileDescriptor reservation(::open(reserved.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (reservation.get() < 0 || ::fstat(reservation.get(), &status) != 0 || !record_->reserved_by_this(status)) {
            return {Outcome::taken};
        }
        way_ = reserved_name;
        auto outcome = replace_reservation(reserved, reservation.get());
        if (outcome.result == Outcome::unsupported) {
            way_ = plain_rename; // the same name, by the way after the reservation
            outcome = try_ways(reserved);
        }
        return outcome;
    }

    // The record says that the part file is complete and which name it is taking, on the disk
    // before that name is reserved.
    Status record(const std::filesystem::path& target) {
        if (!record_) {
            auto created = PublicationRecord::create(part_);
            if (!created) {
                return created.error();
            }
            record_.emplace(std::move(created).value());
        }
        auto written = record_->write({requested_, target.filename().string()});
        if (written) {
            (void)flush(folder_, O_DIRECTORY); // its entry before the reservation's, where the folder can be flushed
        }
        return written;
    }

    std::filesystem::path part_;
    std::filesystem::path folder_;
    std::string requested_;
    const NameEncoder& encode_;
    const Warning& warn_;
    std::optional<PublicationRecord> record_;
    Way way_ = no_replace_rename;
};

bool is_left_over_part_file(int folder, const char* name, std::chrono::system_clock::time_point now) {
    struct stat status {};
    if (!is_part_file_name(name) || ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    // A complete save that is taking its name: finish_interrupted_saves' to finish.
    struct stat record {};
    if (::fstatat(folder, publication_record_name(name).c_str(), &record, AT_SYMLINK_NOFOLLOW) == 0) {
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

Expected<std::filesystem::path> PartFile::publish(std::string_view name, const NameEncoder& encode,
                                                  const Warning& warn) {
    if (const auto flushed = flush(path_, 0); !flushed) {
        const auto folder = this->folder();
        discard();
        return folder_error(folder, "cannot write the save to the disk: " + flushed.error().message);
    }
    Publication publication(path_, std::string(name), encode, warn);
    auto saved = publication.under_free_name();
    if (!saved) {
        discard(); // before its record goes with `publication`
        return saved;
    }
    path_.clear();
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

std::vector<std::filesystem::path> finish_interrupted_saves(const std::filesystem::path& folder,
                                                           const NameEncoder& encode, const Warning& warn) {
    std::vector<std::filesystem::path> finished;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const auto part = part_file_of_record(entry->path().filename().string());
        auto record = part ? PublicationRecord::take_over(entry->path()) : std::nullopt;
        struct stat status {};
        if (!record || ::lstat((folder / *part).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue; // held by a running save, or its publication ended: the record goes
        }
        auto requested = record->intent().requested;
        Publication publication(folder / *part, std::move(requested), encode, warn, std::move(record));
        auto saved = publication.finish();
        if (saved) {
            finished.push_back(std::move(saved).value());
        } else if (warn) {
            publication.leave_record();
            warn("an interrupted save in " + folder.string() + " cannot be finished yet: " + saved.error().message);
        }
    }
    return finished;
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
