#include "brotli.hpp"

#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tarion2 {

std::vector<unsigned char> brotli_compress(std::string_view content) {
    std::vector<unsigned char> compressed(BrotliEncoderMaxCompressedSize(content.size()));
    std::size_t size = compressed.size();
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                              content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                              &size, compressed.data()) == BROTLI_FALSE) {
        throw std::runtime_error("Brotli compression failed");
    }
    compressed.resize(size);
    return compressed;
}

} // namespace tarion2
