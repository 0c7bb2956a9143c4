#include "download_target.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tarion2::platform::gtk {

namespace {

// Beyond this many numbered names the folder is taken to be unusable, not searched forever.
constexpr unsigned max_number = 9999;

Error folder_error(const std::filesystem::path& folder, const std::string& reason) {
    return Error{"cannot save in " + folder.string() + ": " + reason};
}

Status ensure_folder(const DownloadFolder& folder) {
    std::error_code error;
    if (folder.create_when_missing) {
        std::filesystem::create_directories(folder.path, error);
        if (error) {
            return folder_error(folder.path, error.message());
        }
    }
    if (!std::filesystem::is_directory(folder.path, error)) {
        return folder_error(folder.path, error ? error.message() : "not a folder");
    }
    return Done{};
}

} // namespace

std::string download_file_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of('/');
    std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        return "download";
    }
    return name;
}

std::string numbered_file_name(std::string_view name, unsigned number) {
    if (number == 0) {
        return std::string(name);
    }
    const auto dot = name.find_last_of('.');
    const auto stem_end = (dot == std::string_view::npos || dot == 0) ? name.size() : dot;
    return std::string(name.substr(0, stem_end)) + " (" + std::to_string(number) + ")" +
           std::string(name.substr(stem_end));
}

Expected<std::filesystem::path> reserve_file(const DownloadFolder& folder, std::string_view name) {
    if (auto ready = ensure_folder(folder); !ready) {
        return ready.error();
    }
    for (unsigned number = 0; number <= max_number; ++number) {
        auto path = folder.path / numbered_file_name(name, number);
        // "x": created exclusively, so a name taken at the same moment by anyone is skipped.
        if (std::FILE* file = std::fopen(path.c_str(), "wbx")) {
            std::fclose(file);
            return path;
        }
        if (errno != EEXIST) {
            return folder_error(folder.path, std::strerror(errno));
        }
    }
    return folder_error(folder.path, "every name up to \"" + numbered_file_name(name, max_number) + "\" is taken");
}

Expected<std::filesystem::path> reserve_download(const std::vector<DownloadFolder>& folders,
                                                 std::string_view suggested) {
    const std::string name = download_file_name(suggested);
    std::string reasons;
    for (const auto& folder : folders) {
        auto reserved = reserve_file(folder, name);
        if (reserved) {
            return reserved;
        }
        reasons += (reasons.empty() ? "" : "; ") + reserved.error().message;
    }
    return Error{reasons.empty() ? "no folder to save in" : reasons};
}

} // namespace tarion2::platform::gtk
