#pragma once

#include "expected.hpp"
#include "file_descriptor.hpp"
#include "save_names.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tarion2::platform::gtk {

struct FoundRecord;

// The record beside a complete part file that is taking a reserved name (save_names.hpp's
// PublicationIntent), on the disk before the reservation is made, with the reservation's
// identity once it is. The save that writes it holds a lock on it until the publication has
// ended, so a save of another run finishes only publications whose program is gone.
//
// A record is read from a folder others may write in (a stick from another machine, an archive
// unpacked into Downloads), so one found there is trusted for nothing but what it can show:
// its names are checked by the naming rules, and the file under its reserved name is its
// reservation only when it is the very file the record names (see is_reservation).
class PublicationRecord {
public:
    // A new record for the part file `part` in the folder `folder` (at `folder_path`), locked,
    // not yet written. A record that cannot be locked is removed again: unlocked, another
    // run's pass would take it for an interrupted save's.
    static Expected<PublicationRecord> create(int folder, const std::filesystem::path& folder_path,
                                              const std::string& part);

    // The record `name` in `folder` as a pass over the folder finds it.
    static FoundRecord find(int folder, const std::filesystem::path& folder_path, const std::string& name);

    PublicationRecord(PublicationRecord&& other) noexcept = default;
    PublicationRecord& operator=(PublicationRecord&&) = delete;
    PublicationRecord(const PublicationRecord&) = delete;
    PublicationRecord& operator=(const PublicationRecord&) = delete;
    ~PublicationRecord() = default; // lets the lock go

    // A record is written once, when it is new, and added to once, never written over:
    // fusefat writes over a file wrongly (a write at its start lands at its end), and loses
    // track of one cut to nothing and written again. A publication taking another name makes
    // a new record.

    // Writes `intent` into the new, empty record and flushes it to the disk.
    Status write(const PublicationIntent& intent);

    // Adds the identity of the reservation just made for what the record says, and flushes it.
    Status add_reservation(const FileIdentity& reservation);

    [[nodiscard]] const PublicationIntent& intent() const { return intent_; }

    // Whether `status`, of the file now under the reserved name, is the reservation made for
    // this record: the identity recorded right after it was made (device, inode and
    // modification time: a file made later under a reused inode number has another time),
    // and still an empty file of this user's with no other name. Never a date alone: whoever
    // writes a record can set any file's date, but cannot know the inode number of a file of
    // the user's that is not theirs; and if they name a file of their own, replacing that
    // empty file loses nothing.
    [[nodiscard]] bool is_reservation(const struct stat& status) const;

    // Removes the record, while its name is still this file.
    void remove();

private:
    Status put(const std::string& text, off_t at, const PublicationIntent& intent);

    PublicationRecord(int folder, std::string name, std::filesystem::path path, FileDescriptor fd)
        : folder_(folder), name_(std::move(name)), path_(std::move(path)), fd_(std::move(fd)) {}

    int folder_; // outlives the record
    std::string name_;
    std::filesystem::path path_; // for what is told
    FileDescriptor fd_;
    PublicationIntent intent_;
};

struct FoundRecord {
    enum class State {
        interrupted, // no save holds it and it reads: its save was interrupted (record set)
        held,        // a running save's, one being made (claim set when it reads), or gone
        not_ours,    // anything else: left alone, with the reason in `why`
    } state;
    std::optional<PublicationRecord> record = std::nullopt;
    std::optional<PublicationIntent> claim = std::nullopt;
    std::string why = {};
};

} // namespace tarion2::platform::gtk
