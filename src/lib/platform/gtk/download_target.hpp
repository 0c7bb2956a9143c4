#pragma once

#include "../../expected.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarion2::platform::gtk {

// A folder a download may go to, in order of preference.
struct DownloadFolder {
    std::filesystem::path path;
    bool create_when_missing; // the home folder is used only as it is
};

// The file name a download is stored under: the last component of the suggested name, or
// "download" when that leaves nothing usable.
std::string download_file_name(std::string_view suggested);

// `name` with a number before its extension: 0 gives the name itself, 1 gives
// "name (1).sav", and so on. A leading dot starts no extension (".config (1)").
std::string numbered_file_name(std::string_view name, unsigned number);

// Creates, empty and only if nothing of that name exists, the first free numbered form of
// `name` in `folder`, so the download owns that path and overwrites nothing.
Expected<std::filesystem::path> reserve_file(const DownloadFolder& folder, std::string_view name);

// Reserves the suggested name in the first folder that takes it.
Expected<std::filesystem::path> reserve_download(const std::vector<DownloadFolder>& folders,
                                                 std::string_view suggested);

} // namespace tarion2::platform::gtk
