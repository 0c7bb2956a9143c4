#pragma once

#include "expected.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarion2 {

// Expands a complete Brotli stream.
Expected<std::string> brotli_expand(std::span<const unsigned char> compressed);

// Compresses at the highest quality; used at build time and by tests.
std::vector<unsigned char> brotli_compress(std::string_view content);

} // namespace tarion2
