#include "user_folders.hpp"

#include "gobject_ptr.hpp"
#include "identity.hpp"
#include "save_rules.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace tarion2::platform::gtk {

namespace {

constexpr int read_write_search = R_OK | W_OK | X_OK;
constexpr int read_search = R_OK | X_OK;

std::string user_name(uid_t user) {
    const passwd* entry = ::getpwuid(user);
    return entry != nullptr ? entry->pw_name : "user " + std::to_string(user);
}

// How this user gets `folder` back for themselves.
std::string how_to_fix(const std::filesystem::path& folder, uid_t owner) {
    const auto self = ::geteuid();
    return owner == self ? "chmod u+rwx '" + folder.string() + "'"
                         : "sudo chown -R " + user_name(self) + ": '" + folder.string() + "'";
}

std::string not_usable_by_this_user(const std::filesystem::path& folder, uid_t owner, const char* what_it_needs) {
    return "it belongs to " + user_name(owner) + ", and " + user_name(::geteuid()) + " may not " + what_it_needs +
           " it; to fix it: " + how_to_fix(folder, owner);
}

// Empty when `folder` can serve as one: a folder this user may use as `access_mode` says, or
// nothing yet (the engine creates what it needs); else why not.
std::string unusable_because(const std::filesystem::path& folder, int access_mode) {
    GStatBuf status{};
    if (g_stat(folder.c_str(), &status) != 0) {
        return errno == ENOENT ? "" : std::strerror(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return "it is not a folder";
    }
    if (::access(folder.c_str(), access_mode) != 0) {
        return not_usable_by_this_user(folder, status.st_uid, access_mode == read_search ? "read" : "write in");
    }
    return "";
}

// The engine's sandbox aborts when it cannot write its few files in the runtime folder.
constexpr std::uint64_t least_runtime_space = 1 << 20;

// Empty when `folder` has room for the engine's files, else why not.
std::string full_because(const std::filesystem::path& folder) {
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0) {
        return "";
    }
    const auto free_space = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (!fits_on_disk(static_cast<std::uint64_t>(space.f_blocks) * space.f_frsize, free_space, least_runtime_space)) {
        return "it is full: " + std::to_string(free_space / 1024) + " KiB free";
    }
    if (space.f_files != 0 && space.f_favail == 0) {
        return "it is full: no room for another file";
    }
    return "";
}

// Why a folder cannot be made at `folder`: the nearest folder above it that exists, when this
// user may not make folders in it (a start with sudo left it to root), else `error`.
std::string cannot_make_because(const std::filesystem::path& folder, int error) {
    for (auto above = folder.parent_path(); above != above.parent_path(); above = above.parent_path()) {
        GStatBuf status{};
        if (g_stat(above.c_str(), &status) != 0) {
            continue;
        }
        if (const auto reason = unusable_because(above, read_write_search); !reason.empty()) {
            return "it cannot be made in " + above.string() + ": " + reason;
        }
        break;
    }
    return std::strerror(error);
}

// Empty when every entry of the data folder is this user's, else what is not: a start with
// sudo that kept HOME leaves the engine's files to root, and its sandbox then aborts.
std::string foreign_entry_in(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        GStatBuf status{};
        if (g_lstat(entry->path().c_str(), &status) == 0 && status.st_uid != ::geteuid()) {
            return entry->path().string() + " in it belongs to " + user_name(status.st_uid) +
                   "; to fix it: " + how_to_fix(folder, status.st_uid);
        }
    }
    return "";
}

Error folder_error(const char* what, const std::filesystem::path& folder, const std::string& reason) {
    return Error{std::string("the ") + what + " " + folder.string() + " cannot be used: " + reason};
}

// A folder from the environment as GLib will find it, read before GLib keeps it for the run.
std::filesystem::path configured_folder(const char* variable, const std::filesystem::path& otherwise) {
    const char* configured = g_getenv(variable);
    return configured != nullptr && *configured != '\0' ? std::filesystem::path(configured) : otherwise;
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
    const std::filesystem::path home = g_get_home_dir();
    const auto cache = configured_folder("XDG_CACHE_HOME", home / ".cache");
    if (const auto reason = unusable_because(cache, read_write_search); !reason.empty()) {
        auto replaced = replace_cache_folder(cache, reason);
        if (!replaced) {
            return replaced.error();
        }
        folders.temporary_cache_ = std::move(replaced).value();
    }
    // Without one, GLib and the engine use the cache folder, settled above.
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        auto reason = unusable_because(runtime, read_write_search);
        if (reason.empty()) {
            reason = full_because(runtime);
        }
        if (!reason.empty()) {
            g_warning("the runtime folder %s cannot be used (%s); this run goes without one", runtime, reason.c_str());
            g_unsetenv("XDG_RUNTIME_DIR");
        }
    }
    if (const auto reason = unusable_because(g_get_user_config_dir(), read_search); !reason.empty()) {
        return folder_error("configuration folder", g_get_user_config_dir(), reason);
    }
    // The engine carries on silently without its data folder, so the program makes sure of it.
    folders.data_folder_ = std::filesystem::path(g_get_user_data_dir()) / std::string(identity::app_id);
    if (g_mkdir_with_parents(folders.data_folder_.c_str(), 0700) != 0) {
        return folder_error("data folder", folders.data_folder_, cannot_make_because(folders.data_folder_, errno));
    }
    for (const auto& reason : {unusable_because(folders.data_folder_, read_write_search), foreign_entry_in(folders.data_folder_)}) {
        if (!reason.empty()) {
            return folder_error("data folder", folders.data_folder_, reason);
        }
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
