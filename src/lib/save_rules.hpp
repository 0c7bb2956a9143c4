#pragma once

#include <chrono>
#include <cstdint>

namespace tarion2 {

// When a save is refused for space, and when a part file counts as left over, on every platform.

// Whether `size` more bytes fit on a file system of `total` bytes with `available` bytes free
// to the user. One that reports no size at all (some FUSE drivers report 0 blocks) is not
// taken to be full: it says nothing about its space, and the write itself will tell.
constexpr bool fits_on_disk(std::uint64_t total, std::uint64_t available, std::uint64_t size) {
    return total == 0 || available >= size;
}

// A part file untouched this long belongs to a save that was interrupted (a killed program, a
// power cut): no save is written that slowly.
inline constexpr std::chrono::hours part_file_left_over_after{24};

} // namespace tarion2
