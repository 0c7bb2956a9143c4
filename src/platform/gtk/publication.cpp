#include "publication.hpp"

#include "file_descriptor.hpp"
#include "folder.hpp"
#include "save_rules.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

Error folder_error(const std::filesystem::path& folder, const std::string& reason) {
    return Error{"cannot save in " + folder.string() + ": " + reason};
}

} // namespace

Publication::Publication(int folder, std::filesystem::path folder_path, std::string part, std::string requested,
                         const NameEncoder& encode, const Warning& warn)
    : folder_(folder), folder_path_(std::move(folder_path)), part_(std::move(part)), requested_(std::move(requested)),
      encode_(encode), warn_(warn) {}

Expected<std::filesystem::path> Publication::under_free_name(unsigned first, unsigned last) {
    Outcome last_outcome{Outcome::failed};
    const auto free_name = first_free_name(
        requested_, encode_,
        [&](const std::string& candidate) {
            if (claimed_ != nullptr && claimed_->contains(candidate)) {
                return NameTry::taken;
            }
            last_outcome = try_ways(candidate);
            return last_outcome.result == Outcome::taken ? NameTry::taken : NameTry::ended;
        },
        first, last);
    if (!free_name) {
        const auto from = first == 0 ? std::string() : " from \"" + numbered_file_name(requested_, first, encode_) + "\"";
        return folder_error(folder_path_, "every name" + from + " up to \"" +
                                              numbered_file_name(requested_, last, encode_) + "\" is taken");
    }
    return ended(last_outcome, *free_name);
}

Expected<std::filesystem::path> Publication::finish(PublicationRecord record, unsigned number,
                                                    const std::set<std::string>& claimed) {
    record_.emplace(std::move(record));
    claimed_ = &claimed;
    const auto reserved = record_->intent().reserved;
    const auto over = over_own_reservation(reserved);
    if (over.result == Outcome::published || over.result == Outcome::failed) {
        return ended(over, reserved);
    }
    // Not provably its own: the name and a few after it, as for any save, so a folder of
    // records costs a few tries each.
    return under_free_name(number, std::min(number + finishing_names - 1, most_numbered_names));
}

void Publication::remove_record() {
    if (record_) {
        record_->remove();
    }
}

Publication::Outcome Publication::by_way(const std::string& target) {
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

Publication::Outcome Publication::try_ways(const std::string& target) {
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
Expected<std::filesystem::path> Publication::ended(const Outcome& outcome, const std::string& saved) {
    if (outcome.result != Outcome::published) {
        return folder_error(folder_path_, outcome.reason);
    }
    const auto path = folder_path_ / saved;
    if (const auto flushed = flush_in(folder_, "."); !flushed && warn_) {
        warn_("the folder of " + path.string() + " cannot be flushed, so the save may not survive a power cut: " +
              flushed.error().message);
    }
    return path;
}

Publication::Outcome Publication::outcome_of_errno(int error, std::initializer_list<int> unsupported) {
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

// The one call that does it, where the file system has it.
Publication::Outcome Publication::rename_without_replacing(const std::string& target) {
    if (::renameat2(folder_, part_.c_str(), folder_, target.c_str(), RENAME_NOREPLACE) == 0) {
        return {Outcome::published};
    }
    return outcome_of_errno(errno, {EINVAL, ENOSYS, ENOTSUP, EOPNOTSUPP});
}

// A second name fails on a taken name too, and the file appears complete under it.
Publication::Outcome Publication::link_then_remove_part(const std::string& target) {
    if (::linkat(folder_, part_.c_str(), folder_, target.c_str(), 0) != 0) {
        return outcome_of_errno(errno, {EPERM, ENOSYS, ENOTSUP, EOPNOTSUPP});
    }
    ::unlinkat(folder_, part_.c_str(), 0);
    return {Outcome::published};
}

// FAT and exFAT have neither: the name is taken with an empty file of ours, which the part
// file then replaces in one rename. Only that empty reservation is ever seen under the name;
// the record, written first, tells a later run what was going on, and once the reservation is
// made, which file it is.
Publication::Outcome Publication::reserve_then_rename(const std::string& target) {
    struct stat existing {};
    if (status_in(folder_, target, existing)) {
        return {Outcome::taken};
    }
    if (const auto recorded = record({requested_, target}); !recorded) {
        return {Outcome::failed, recorded.error().message};
    }
    struct stat made {};
    {
        const FileDescriptor reservation(
            ::openat(folder_, target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!reservation.valid()) {
            return outcome_of_errno(errno, {});
        }
        if (::fstat(reservation.get(), &made) != 0) {
            return {Outcome::failed, std::strerror(errno)};
        }
    }
    if (const auto recorded = record_->add_reservation(identity_of(made)); !recorded) {
        remove_reservation_if_ours(target, made);
        return {Outcome::failed, recorded.error().message};
    }
    return replace_reservation(target, made);
}

// Where a rename never replaces a file (fusefat on FUSE 3), a plain rename is all it takes.
Publication::Outcome Publication::rename_where_nothing_is_replaced(const std::string& target) {
    if (::renameat(folder_, part_.c_str(), folder_, target.c_str()) == 0) {
        return {Outcome::published};
    }
    return outcome_of_errno(errno, {});
}

// The part file over the reservation `reservation` under `target`. A file system that refuses
// to replace a file has no need of a reservation: it is removed and the name taken by the next
// way.
Publication::Outcome Publication::replace_reservation(const std::string& target, const struct stat& reservation) {
    if (::renameat(folder_, part_.c_str(), folder_, target.c_str()) == 0) {
        return {Outcome::published};
    }
    const int error = errno;
    remove_reservation_if_ours(target, reservation);
    return error == EEXIST ? Outcome{Outcome::unsupported} : Outcome{Outcome::failed, std::strerror(error)};
}

// Removes the reservation under `target` while it is still that empty file.
void Publication::remove_reservation_if_ours(const std::string& target, const struct stat& reservation) {
    struct stat named {};
    if (status_in(folder_, target, named) && same_file(named, reservation) && is_own_empty_file(named)) {
        ::unlinkat(folder_, target.c_str(), 0);
    }
}

Publication::Outcome Publication::over_own_reservation(const std::string& reserved) {
    struct stat status {};
    if (claimed_->contains(reserved) || !status_in(folder_, reserved, status) || !record_->is_reservation(status)) {
        return {Outcome::taken};
    }
    way_ = reserved_name;
    auto outcome = replace_reservation(reserved, status);
    if (outcome.result == Outcome::unsupported) {
        way_ = plain_rename; // the same name, by the way after the reservation
        outcome = try_ways(reserved);
    }
    return outcome;
}

// The record says that the part file is complete and which name it is taking, on the disk
// before that name is reserved, and which file reserves it once that is made; a record of
// another name, taken or tried before, goes first (a record is never written over).
Status Publication::record(const PublicationIntent& intent) {
    remove_record();
    record_.reset();
    auto created = PublicationRecord::create(folder_, folder_path_, part_);
    if (!created) {
        return created.error();
    }
    record_.emplace(std::move(created).value());
    auto written = record_->write(intent);
    if (written) {
        (void)flush_in(folder_, "."); // its entry before the reservation's, where the folder can be flushed
    }
    return written;
}

} // namespace tarion2::platform::gtk
