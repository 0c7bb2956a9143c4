#pragma once

#include "expected.hpp"

#include <span>
#include <string>
#include <string_view>

namespace tarion2 {

// One compiled-in file, Brotli-compressed; the path has no leading "/".
struct StoredFile {
    std::string_view path;
    std::span<const unsigned char> compressed;
};

// A read-only map from path to content; content is expanded on every read.
class PageStore {
public:
    explicit PageStore(std::span<const StoredFile> files) : files_(files) {}

    [[nodiscard]] bool contains(std::string_view path) const;
    [[nodiscard]] Expected<std::string> read(std::string_view path) const;

private:
    std::span<const StoredFile> files_;
};

// The pages compiled into the program from web/.
const PageStore& embedded_pages();

} // namespace tarion2
