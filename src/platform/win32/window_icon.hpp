#pragma once

#include "unique_handle.hpp"

#include <span>

namespace tarion2::platform::win32 {

// A picture as Windows' 32-bit bitmaps hold it: rows from the top, each pixel blue, green,
// red and (unpremultiplied) alpha.
struct Pixels {
    unsigned width;
    unsigned height;
    std::span<const unsigned char> bgra;
};

// The window's small icon, made from icons/32x32.png at build time.
extern const Pixels window_icon_pixels;

// An icon with an alpha channel from the pixels; null if the system cannot make one.
UniqueIcon make_icon(const Pixels& pixels);

} // namespace tarion2::platform::win32
