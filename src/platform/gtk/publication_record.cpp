#include "publication_record.hpp"

#include "save_rules.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

// Far more than two names of 255 bytes and the header.
constexpr std::size_t longest_record = 4096;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool newer_or_as_new(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

std::string read_all(int fd) {
    std::string text(longest_record + 1, '\0');
    const ssize_t length = ::pread(fd, text.data(), text.size(), 0);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

// A lock this user cannot take because another save holds it; where the file system has no
// locks at all, a record is taken to be held until it is as old as a left-over part file.
bool held_by_a_running_save(int fd, const struct stat& status) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return false;
    }
    if (errno == EWOULDBLOCK) {
        return true;
    }
    const auto written = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
    return std::chrono::system_clock::now() - written <= part_file_left_over_after;
}

} // namespace

Expected<PublicationRecord> PublicationRecord::create(const std::filesystem::path& part) {
    auto path = part.parent_path() / publication_record_name(part.filename().string());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Error{"cannot record the save's name in " + path.string() + ": " + std::strerror(errno)};
    }
    ::flock(fd, LOCK_EX | LOCK_NB); // a new file: nobody else holds it; without locks, age tells
    return PublicationRecord(std::move(path), fd);
}

std::optional<PublicationRecord> PublicationRecord::take_over(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    PublicationRecord record(path, fd);
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() ||
        held_by_a_running_save(fd, opened)) {
        record.path_.clear(); // not ours to remove
        return std::nullopt;
    }
    // Its save may have ended and removed it while this run waited for the lock.
    if (::lstat(path.c_str(), &named) != 0 || !same_file(opened, named)) {
        record.path_.clear();
        return std::nullopt;
    }
    auto intent = read_publication_record(read_all(fd));
    if (!intent) {
        return std::nullopt; // cut short before its part file relied on it: it goes
    }
    record.intent_ = std::move(*intent);
    return record;
}

PublicationRecord::PublicationRecord(PublicationRecord&& other) noexcept
    : path_(std::exchange(other.path_, {})), fd_(std::exchange(other.fd_, -1)), intent_(std::move(other.intent_)) {}

PublicationRecord::~PublicationRecord() {
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
    if (fd_ >= 0) {
        ::close(fd_); // lets the lock go only once the record is gone
    }
}

Status PublicationRecord::write(const PublicationIntent& intent) {
    const auto text = publication_record_text(intent);
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()) ||
        ::fsync(fd_) != 0) {
        return Error{"cannot record the save's name in " + path_.string() + ": " + std::strerror(errno)};
    }
    intent_ = intent;
    return Done{};
}

bool PublicationRecord::reserved_by_this(const struct stat& status) const {
    struct stat record {};
    return S_ISREG(status.st_mode) && status.st_size == 0 && ::fstat(fd_, &record) == 0 &&
           newer_or_as_new(status.st_mtim, record.st_mtim);
}

} // namespace tarion2::platform::gtk
