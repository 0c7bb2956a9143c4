#include "user_folders.hpp"

#include "gobject_ptr.hpp"
#include "identity.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

// Empty when `folder` can serve as one: a folder, or nothing yet (the engine creates what it
// needs); else why not.
std::string unusable_because(const std::filesystem::path& folder) {
    GStatBuf status{};
    if (g_stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT ? "" : std::strerror(errno);
    }
    return S_ISDIR(status.st_mode) ? "" : "it is not a folder";
}

Error folder_error(const char* what, const std::filesystem::path& folder, const std::string& reason) {
    return Error{std::string("the ") + what + " " + folder.string() + " cannot be used: " + reason};
}

// The cache folder as GLib will find it, read before GLib keeps it for the whole run.
std::filesystem::path cache_folder() {
    const char* configured = g_getenv("XDG_CACHE_HOME");
    if (configured != nullptr && *configured != '\0') {
        return configured;
    }
    return std::filesystem::path(g_get_home_dir()) / ".cache";
}

// A disposable cache is as good as the user's for one run.
Expected<std::filesystem::path> replace_cache_folder(const std::filesystem::path& unusable, const std::string& reason) {
    GError* raw_error = nullptr;
    const GCharPtr temporary(g_dir_make_tmp("tarion2-cache-XXXXXX", &raw_error));
    const GErrorPtr error(raw_error);
    if (!temporary) {
        return folder_error("cache folder", unusable, reason + ", and no temporary one could be made: " + error->message);
    }
    g_warning("the cache folder %s cannot be used (%s); this run uses %s", unusable.c_str(), reason.c_str(),
              temporary.get());
    g_setenv("XDG_CACHE_HOME", temporary.get(), TRUE);
    return std::filesystem::path(temporary.get());
}

} // namespace

Expected<UserFolders> UserFolders::prepare() {
    UserFolders folders({}, {}); // removes a temporary cache again when a later check fails
    const auto cache = cache_folder();
    if (const auto reason = unusable_because(cache); !reason.empty()) {
        auto replaced = replace_cache_folder(cache, reason);
        if (!replaced) {
            return replaced.error();
        }
        folders.temporary_cache_ = std::move(replaced).value();
    }
    // Read after the cache folder is settled: without XDG_RUNTIME_DIR the runtime folder is the cache.
    for (const auto& [what, folder] : {std::pair{"configuration folder", g_get_user_config_dir()},
                                       std::pair{"runtime folder", g_get_user_runtime_dir()}}) {
        if (const auto reason = unusable_because(folder); !reason.empty()) {
            return folder_error(what, folder, reason);
        }
    }
    // The engine carries on silently without its data folder, so the program makes sure of it.
    folders.data_folder_ = std::filesystem::path(g_get_user_data_dir()) / std::string(identity::app_id);
    if (g_mkdir_with_parents(folders.data_folder_.c_str(), 0700) != 0) {
        return folder_error("data folder", folders.data_folder_, std::strerror(errno));
    }
    return folders;
}

UserFolders::UserFolders(UserFolders&& other) noexcept
    : data_folder_(std::move(other.data_folder_)), temporary_cache_(std::exchange(other.temporary_cache_, {})) {}

UserFolders::~UserFolders() {
    if (!temporary_cache_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary_cache_, ignored);
    }
}

} // namespace tarion2::platform::gtk
