#pragma once

#include <cstddef>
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

// The file name a download is stored under: the last component of the suggested name, or
// "download" when that leaves nothing usable.
std::string download_file_name(std::string_view suggested);

// `name` with a number before its extension: 0 gives the name itself, 1 gives
// "name (1).sav", and so on. A leading dot starts no extension (".config (1)"). The stem is
// shortened, a whole UTF-8 character at a time, until the encoded name fits `longest` bytes.
std::string numbered_file_name(std::string_view name, unsigned number, const NameEncoder& encode = {},
                               std::size_t longest = longest_file_name);

// What came of trying one name: something else has it, or the attempt ended there (well or not).
enum class NameTry { taken, ended };

// Tries the numbered forms of `name` in order with `try_name` until one is not taken, and
// returns that one; nothing when every name up to the last number is taken.
std::optional<std::string> first_free_name(std::string_view name, const NameEncoder& encode,
                                           const std::function<NameTry(const std::string& candidate)>& try_name);

// A new name for a part file: ".tarion2-" and eight random letters or digits, then ".part".
std::string new_part_file_name();

// Whether `name` is one of this program's part file names.
bool is_part_file_name(std::string_view name);

} // namespace tarion2
