#pragma once

#include "brotli.hpp"
#include "page_store.hpp"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A page store built from plain contents, compressed the way the build compresses web/.
class StoreFixture {
public:
    StoreFixture(std::initializer_list<std::pair<std::string, std::string>> contents) {
        compressed_.reserve(contents.size());
        for (const auto& [path, content] : contents) {
            compressed_.push_back(tarion2::brotli_compress(content));
            paths_.push_back(path);
        }
        for (std::size_t i = 0; i < paths_.size(); ++i) {
            files_.push_back({paths_[i], compressed_[i]});
        }
    }

    StoreFixture(const StoreFixture&) = delete; // the store points into this object
    StoreFixture& operator=(const StoreFixture&) = delete;

    [[nodiscard]] tarion2::PageStore store() const { return tarion2::PageStore(files_); }

private:
    std::vector<std::string> paths_;
    std::vector<std::vector<unsigned char>> compressed_;
    std::vector<tarion2::StoredFile> files_;
};
