#pragma once

#include "expected.hpp"
#include "save_names.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace tarion2::platform::gtk {

// The record beside a complete part file that is taking a reserved name (save_names.hpp's
// PublicationIntent), on the disk before the reservation is made. The save that writes it
// holds a lock on it until the publication has ended, so a save of another run finishes only
// publications whose program is gone. The record is removed with this object.
class PublicationRecord {
public:
    // A new record for the part file `part`, locked, not yet written.
    static Expected<PublicationRecord> create(const std::filesystem::path& part);

    // The record at `path` with what it says, when no running save holds it; nothing when
    // one does, or when it is unreadable or cut short (nothing of it was relied on then).
    static std::optional<PublicationRecord> take_over(const std::filesystem::path& path);

    PublicationRecord(PublicationRecord&& other) noexcept;
    PublicationRecord& operator=(PublicationRecord&&) = delete;
    PublicationRecord(const PublicationRecord&) = delete;
    PublicationRecord& operator=(const PublicationRecord&) = delete;
    ~PublicationRecord();

    // Writes `intent` in place of what the record said and flushes it to the disk.
    Status write(const PublicationIntent& intent);

    [[nodiscard]] const PublicationIntent& intent() const { return intent_; }

    // Leaves the record on the disk for a later run to finish its publication.
    void leave_for_later() { path_.clear(); }

    // Whether `status` is a reservation made after this record was last written: an empty
    // file, newer than what it was reserved by. Another file of that name is never ours.
    [[nodiscard]] bool reserved_by_this(const struct stat& status) const;

private:
    PublicationRecord(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_;
    PublicationIntent intent_;
};

} // namespace tarion2::platform::gtk
