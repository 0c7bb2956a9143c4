/*
 * Finds a compiled-in page by exact path with a linear scan and expands it anew for each read. An
 * unknown path and data that will not expand both come back as an Error naming the path, so read()
 * needs no contains() first.
 */
#include "page_store.hpp"

#include "brotli.hpp"

#include <algorithm>

namespace tarion2 {

bool PageStore::contains(std::string_view path) const {
    return std::any_of(files_.begin(), files_.end(),
                       [&](const StoredFile& file) { return file.path == path; });
}

Expected<std::string> PageStore::read(std::string_view path) const {
    const auto found = std::find_if(files_.begin(), files_.end(),
                                     [&](const StoredFile& file) { return file.path == path; });
    if (found == files_.end()) {
        return Error{"no such file in the page store: " + std::string(path)};
    }
    auto expanded = brotli_expand(found->compressed);
    if (!expanded) {
        return Error{"cannot expand " + std::string(path) + ": " + expanded.error().message};
    }
    return expanded;
}

} // namespace tarion2
