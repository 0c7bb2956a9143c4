#include "brotli.hpp"

#include <brotli/decode.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarion2 {

Expected<std::string> brotli_expand(std::span<const unsigned char> compressed) {
    const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) {
        return Error{"cannot create a Brotli decoder"};
    }
    std::string expanded;
    std::array<std::uint8_t, 16384> chunk{};
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    for (;;) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        expanded.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            if (available_in != 0) {
                return Error{"Brotli stream followed by extra bytes"};
            }
            return expanded;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            continue;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            return Error{"Brotli stream is truncated"};
        case BROTLI_DECODER_RESULT_ERROR:
            return Error{std::string("Brotli stream is corrupt: ") +
                         BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
        }
    }
}

} // namespace tarion2
