#pragma once

#include "expected.hpp"

#include <filesystem>

namespace tarion2::platform::gtk {

// The user's folders the engine and its sandbox use, made ready before anything reads them:
// the sandbox aborts the engine when a path it maps runs through a file.
class UserFolders {
public:
    // Checks the cache, runtime, configuration and data folders, each for its kind and for
    // what this user may do in it, and creates the program's data folder. An unusable cache
    // folder is replaced for this run by a temporary one and an unusable runtime folder is
    // gone without, as when none is set (each with a warning); an unusable configuration or
    // data folder is an error that says which, whose it is and how to fix it.
    static Expected<UserFolders> prepare();

    UserFolders(UserFolders&& other) noexcept;
    UserFolders& operator=(UserFolders&&) = delete;
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;
    ~UserFolders();

    // Where the engine keeps its profile.
    [[nodiscard]] const std::filesystem::path& data_folder() const { return data_folder_; }

private:
    UserFolders(std::filesystem::path data_folder, std::filesystem::path temporary_cache)
        : data_folder_(std::move(data_folder)), temporary_cache_(std::move(temporary_cache)) {}

    std::filesystem::path data_folder_;
    std::filesystem::path temporary_cache_; // removed at the end of the run; empty when unused
};

} // namespace tarion2::platform::gtk
