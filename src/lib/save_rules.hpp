#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tarion2 {

// When a save is refused for space, when a part file counts as left over, and how much of the
// interrupted saves in a folder a pass finishes, on every platform.

// Whether `size` more bytes fit on a file system of `total` bytes with `available` bytes free
// to the user. One that reports no size at all (some FUSE drivers report 0 blocks) is not
// taken to be full: it says nothing about its space, and the write itself will tell.
constexpr bool fits_on_disk(std::uint64_t total, std::uint64_t available, std::uint64_t size) {
    return total == 0 || available >= size;
}

// A part file untouched this long belongs to a save that was interrupted (a killed program, a
// power cut): no save is written that slowly.
inline constexpr std::chrono::hours part_file_left_over_after{24};

// Records of interrupted saves come from folders others may write in, in any number: one pass
// over a folder finishes this many at most, the rest wait for the next; and one whose reserved
// name is not its own any more tries that name and the next few only, then waits for the
// player, so a folder of records costs a bounded number of tries and new files.
inline constexpr std::size_t most_finished_per_pass = 16;
inline constexpr unsigned finishing_names = 8;

} // namespace tarion2
