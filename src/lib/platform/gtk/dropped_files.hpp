#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarion2::platform::gtk {

// Files dropped on the page, each handed out once through an unguessable address on the
// local origin, so only the drop's own script can read it.
class DroppedFiles {
public:
    // Keeps `file` and returns the address the page fetches it from.
    std::string offer(std::filesystem::path file);
    // The file behind an address from offer(), the first time only.
    std::optional<std::filesystem::path> take(std::string_view url);
    // Forgets every file not fetched yet.
    void clear() { files_.clear(); }

private:
    std::map<std::string, std::filesystem::path, std::less<>> files_; // by token
};

} // namespace tarion2::platform::gtk
