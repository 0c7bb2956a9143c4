#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarion2 {

// How a save is named in the folder it goes to, on every platform: the page's suggested name,
// made safe, then numbered until it is free; and the hidden part file a save is written to
// before it takes that name.

// Turns a name as the page gives it (UTF-8) into the bytes stored on the disk.
using NameEncoder = std::function<std::string(std::string_view utf8)>;

// The longest file name (in bytes) the usual file systems take.
inline constexpr std::size_t longest_file_name = 255;

// Beyond "name (9999)" the folder is taken to be unusable, not searched forever.
inline constexpr unsigned most_numbered_names = 9999;

// The file name a download is stored under: the last component of the suggested name with
// each control character (a line break, say) as "_", or "download" when that leaves nothing
// usable.
std::string download_file_name(std::string_view suggested);

// Whether `name` names a file in a folder and nothing else: one component (no "/", not "." or
// ".."), no NUL, at most `longest` bytes.
bool is_plain_file_name(std::string_view name, std::size_t longest = longest_file_name);

// `name` with a number before its extension: 0 gives the name itself, 1 gives
// "name (1).sav", and so on. A leading dot starts no extension (".config (1)"). The stem is
// shortened, a whole UTF-8 character at a time, until the encoded name fits `longest` bytes.
std::string numbered_file_name(std::string_view name, unsigned number, const NameEncoder& encode = {},
                               std::size_t longest = longest_file_name);

// What came of trying one name: something else has it, or the attempt ended there (well or not).
enum class NameTry { taken, ended };

// Tries the numbered forms `first` to `last` of `name` in order with `try_name` until one is not
// taken, and returns that one; nothing when every one is taken.
std::optional<std::string> first_free_name(std::string_view name, const NameEncoder& encode,
                                           const std::function<NameTry(const std::string& candidate)>& try_name,
                                           unsigned first = 0, unsigned last = most_numbered_names);

// A new name for a part file: ".tarion2-" and eight random letters or digits, then ".part".
std::string new_part_file_name();

// Whether `name` is one of this program's part file names.
bool is_part_file_name(std::string_view name);

// Which file a name was given to: enough to tell it from any other file of that name later,
// where the platform has such numbers (POSIX: device, inode and modification time).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a complete part file is about to be named, kept beside it while it takes a name by
// first reserving it (where a file system has no rename that refuses to replace): a save
// interrupted there can so be finished later.
struct PublicationIntent {
    std::string requested; // the name asked for (UTF-8), whose numbered forms it may take
    std::string reserved;  // the form on the disk it reserved, or is about to
    std::optional<FileIdentity> reservation = {}; // the empty file made under `reserved`, once made
};

// The record's name for the part file `part_file_name` (".tarion2-XXXXXXXX.name").
std::string publication_record_name(std::string_view part_file_name);

// The part file's name when `name` is one of this program's record names.
std::optional<std::string> part_file_of_record(std::string_view name);

// The record's content, and back. A record is read from a folder others may write in, so
// whatever it says is checked: it reads as nothing when it was cut short (a crash while it was
// written) or is not one this program writes: a requested name download_file_name would
// change, a reserved name that is not a plain file name.
std::string publication_record_text(const PublicationIntent& intent);
std::optional<PublicationIntent> read_publication_record(std::string_view text);

// Which numbered form of the requested name (numbered_file_name with `encode`) the reserved
// name is; nothing when it is none, so the record is not one this program wrote.
std::optional<unsigned> reserved_number(const PublicationIntent& intent, const NameEncoder& encode);

} // namespace tarion2
