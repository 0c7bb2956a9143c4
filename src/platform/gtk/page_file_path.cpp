#include "page_file_path.hpp"

#include "gobject_ptr.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <system_error>

namespace tarion2::platform::gtk {

namespace {

// The private folder of the links, made when first needed and removed at exit.
class LinkFolder {
public:
    ~LinkFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }

    // A new empty folder inside it, for one link, so equal shown names never clash.
    std::filesystem::path new_slot() {
        if (path_.empty()) {
            GError* raw_error = nullptr;
            const GCharPtr made(g_dir_make_tmp("tarion2-files-XXXXXX", &raw_error));
            const GErrorPtr error(raw_error);
            if (!made) {
                g_warning("cannot make a folder for file names as shown: %s", error->message);
                return {};
            }
            path_ = made.get();
        }
        auto slot = path_ / std::to_string(++slots_);
        std::error_code error;
        std::filesystem::create_directory(slot, error);
        return error ? std::filesystem::path() : slot;
    }

private:
    std::filesystem::path path_;
    unsigned slots_ = 0;
};

} // namespace

std::string page_file_path(const std::string& path) {
    const GCharPtr base(g_path_get_basename(path.c_str()));
    const GCharPtr shown(g_filename_display_basename(path.c_str()));
    if (g_strcmp0(base.get(), shown.get()) == 0) {
        return path;
    }
    static LinkFolder links;
    const auto slot = links.new_slot();
    if (slot.empty()) {
        return path;
    }
    std::error_code error;
    const auto target = std::filesystem::absolute(path, error);
    const auto link = slot / shown.get();
    std::filesystem::create_symlink(error ? std::filesystem::path(path) : target, link, error);
    if (error) {
        g_warning("cannot link %s as %s: %s", path.c_str(), link.c_str(), error.message().c_str());
        return path;
    }
    g_debug("%s is given to the page as %s", path.c_str(), link.c_str());
    return link.string();
}

} // namespace tarion2::platform::gtk
