#include "publication_record.hpp"

#include "folder.hpp"
#include "save_rules.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

// Far more than two names and the reservation's identity.
constexpr off_t longest_record = 4096;

std::string read_all(int fd) {
    std::string text(static_cast<std::size_t>(longest_record) + 1, '\0');
    const ssize_t length = ::pread(fd, text.data(), text.size(), 0);
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

// Why the entry `status` is no record of this user's that this program may read, if it is not.
const char* not_a_record(const struct stat& status) {
    if (const char* why = not_an_own_plain_file(status)) {
        return why;
    }
    return status.st_size > longest_record ? "too large to be one" : nullptr;
}

// A record is made empty and locked at once, then written: an empty one not a day old may be
// one being made, which a pass must not lock even for a moment (its save's lock would fail).
// Its date can only make a record count as held, never let one be taken.
bool may_be_being_made(const struct stat& status) {
    const auto modified = std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec);
    return std::chrono::system_clock::now() - modified < part_file_left_over_after;
}

} // namespace

Expected<PublicationRecord> PublicationRecord::create(int folder, const std::filesystem::path& folder_path,
                                                      const std::string& part) {
    auto name = publication_record_name(part);
    auto path = folder_path / name;
    FileDescriptor fd(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return Error{"cannot record the save's name in " + path.string() + ": " + std::strerror(errno)};
    }
    PublicationRecord record(folder, std::move(name), std::move(path), std::move(fd));
    if (::flock(record.fd_.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        record.remove();
        return Error{"cannot lock the record of the save's name " + record.path_.string() + ": " + std::strerror(error)};
    }
    return record;
}

FoundRecord PublicationRecord::find(int folder, const std::filesystem::path& folder_path, const std::string& name) {
    using State = FoundRecord::State;
    struct stat named {};
    if (!status_in(folder, name, named)) {
        return {State::held}; // gone meanwhile: its save ended
    }
    if (const char* why = not_a_record(named)) {
        return {State::not_ours, std::nullopt, std::nullopt, why};
    }
    if (named.st_size == 0) {
        return may_be_being_made(named) ? FoundRecord{State::held}
                                        : FoundRecord{State::not_ours, std::nullopt, std::nullopt, "empty: cut short"};
    }
    FileDescriptor fd(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) {
        return {State::not_ours, std::nullopt, std::nullopt, std::strerror(errno)};
    }
    if (!same_file(named, opened)) {
        return {State::held}; // replaced meanwhile: a later pass looks again
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return {State::held, std::nullopt, read_publication_record(read_all(fd.get()))};
        }
        return {State::not_ours, std::nullopt, std::nullopt, std::string("cannot be locked: ") + std::strerror(errno)};
    }
    // Its save may have ended and removed it while this pass waited for the lock.
    struct stat still {};
    if (!status_in(folder, name, still) || !same_file(opened, still)) {
        return {State::held};
    }
    auto intent = read_publication_record(read_all(fd.get()));
    if (!intent) {
        return {State::not_ours, std::nullopt, std::nullopt, "cut short, or not written by this program"};
    }
    PublicationRecord record(folder, name, folder_path / name, std::move(fd));
    record.intent_ = std::move(*intent);
    return {State::interrupted, std::move(record)};
}

Status PublicationRecord::write(const PublicationIntent& intent) {
    return put(publication_record_text(intent), 0, intent);
}

Status PublicationRecord::add_reservation(const FileIdentity& reservation) {
    auto intent = intent_;
    intent.reservation = reservation;
    const auto written = publication_record_text(intent_);
    return put(publication_record_text(intent).substr(written.size()), static_cast<off_t>(written.size()), intent);
}

Status PublicationRecord::put(const std::string& text, off_t at, const PublicationIntent& intent) {
    if (::pwrite(fd_.get(), text.data(), text.size(), at) != static_cast<ssize_t>(text.size()) || ::fsync(fd_.get()) != 0) {
        return Error{"cannot record the save's name in " + path_.string() + ": " + std::strerror(errno)};
    }
    intent_ = intent;
    return Done{};
}

bool PublicationRecord::is_reservation(const struct stat& status) const {
    return intent_.reservation && is_own_empty_file(status) && identity_of(status) == *intent_.reservation;
}

void PublicationRecord::remove() {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_.get(), &opened) == 0 && status_in(folder_, name_, named) && same_file(opened, named)) {
        ::unlinkat(folder_, name_.c_str(), 0);
    }
}

} // namespace tarion2::platform::gtk
