#pragma once

#include "expected.hpp"
#include "publication_record.hpp"
#include "save_names.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>

namespace tarion2::platform::gtk {

// Says what went wrong without making a save fail, for the log.
using Warning = std::function<void(const std::string& message)>;

// One complete, flushed part file taking a numbered form of a name in its folder, never
// replacing anything there; every step addresses the part file and the names by name under
// the folder's descriptor. Where it takes a name by reservation, a record of it
// (publication_record.hpp) lets a later run finish what a crash interrupted.
class Publication {
public:
    // The part file `part` in the folder `folder` (at `folder_path`, which the result is in).
    Publication(int folder, std::filesystem::path folder_path, std::string part, std::string requested,
                const NameEncoder& encode, const Warning& warn);

    // The first free numbered form of the requested name, from `first` to `last`.
    Expected<std::filesystem::path> under_free_name(unsigned first = 0, unsigned last = most_numbered_names);

    // A publication a crash interrupted, its record taken over, its reserved name the numbered
    // form `number`: that name while it is still the record's reservation, else the first free
    // one of a few from there; never a name a running save claims (`claimed`).
    Expected<std::filesystem::path> finish(PublicationRecord record, unsigned number,
                                           const std::set<std::string>& claimed);

    // Removes the record once the publication has ended, or, after a failure, once the part
    // file is gone; a failed finish keeps it for a later run.
    void remove_record();

private:
    struct Outcome {
        enum { published, taken, unsupported, failed } result;
        std::string reason = {}; // when failed
    };
    // The ways of taking a name, in order of preference; a file system that refuses one way is
    // asked the next. The reservation refuses only where a rename never replaces a file.
    enum Way : unsigned char { no_replace_rename, second_name, reserved_name, plain_rename };

    static Outcome outcome_of_errno(int error, std::initializer_list<int> unsupported);
    Outcome by_way(const std::string& target);
    Outcome try_ways(const std::string& target);
    Expected<std::filesystem::path> ended(const Outcome& outcome, const std::string& saved);
    Outcome rename_without_replacing(const std::string& target);
    Outcome link_then_remove_part(const std::string& target);
    Outcome reserve_then_rename(const std::string& target);
    Outcome rename_where_nothing_is_replaced(const std::string& target);
    Outcome replace_reservation(const std::string& target, const struct stat& reservation);
    void remove_reservation_if_ours(const std::string& target, const struct stat& reservation);
    Outcome over_own_reservation(const std::string& reserved);
    Status record(const PublicationIntent& intent);

    int folder_;
    std::filesystem::path folder_path_;
    std::string part_;
    std::string requested_;
    const NameEncoder& encode_;
    const Warning& warn_;
    std::optional<PublicationRecord> record_;
    const std::set<std::string>* claimed_ = nullptr; // while finishing
    Way way_ = no_replace_rename;
};

} // namespace tarion2::platform::gtk
