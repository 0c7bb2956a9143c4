#include "window_icon.hpp"

#include <cstring>
#include <vector>

namespace tarion2::platform::win32 {

UniqueIcon make_icon(const Pixels& pixels) {
    const LONG width = static_cast<LONG>(pixels.width);
    const LONG height = static_cast<LONG>(pixels.height);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height; // rows from the top
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00ff0000;
    header.bV5GreenMask = 0x0000ff00;
    header.bV5BlueMask = 0x000000ff;
    header.bV5AlphaMask = 0xff000000;
    void* bits = nullptr;
    const UniqueBitmap color(CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                              &bits, nullptr, 0));
    if (!color || pixels.bgra.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return nullptr;
    }
    std::memcpy(bits, pixels.bgra.data(), pixels.bgra.size());
    // The alpha channel decides; the mask (rows padded to 16 bits) only has to exist.
    const std::vector<unsigned char> mask_bits(static_cast<std::size_t>((width + 15) / 16 * 2 * height), 0);
    const UniqueBitmap mask(CreateBitmap(width, height, 1, 1, mask_bits.data()));
    if (!mask) {
        return nullptr;
    }
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask.get();
    info.hbmColor = color.get();
    return UniqueIcon(CreateIconIndirect(&info)); // copies both bitmaps
}

} // namespace tarion2::platform::win32
