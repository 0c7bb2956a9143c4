#include "folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarion2::platform::gtk {

namespace {

bool cannot_flush(int error) {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

} // namespace

Expected<FileDescriptor> open_folder(const std::filesystem::path& path) {
    FileDescriptor folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        return Error{std::strerror(errno)};
    }
    return folder;
}

std::vector<std::string> names_in(int folder) {
    std::vector<std::string> names;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(entries);
    return names;
}

bool status_in(int folder, const std::string& name, struct stat& status) {
    return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

Status flush_in(int folder, const std::string& name) {
    const int flags = name == "." ? O_RDONLY | O_DIRECTORY : O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
    const FileDescriptor file(::openat(folder, name.c_str(), flags | O_CLOEXEC));
    if (!file.valid() || (::fsync(file.get()) != 0 && !cannot_flush(errno))) {
        return Error{std::strerror(errno)};
    }
    return Done{};
}

FileIdentity identity_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::int64_t>(status.st_mtim.tv_sec), static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

const char* not_an_own_plain_file(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return "not a plain file";
    }
    if (status.st_uid != ::geteuid()) {
        return "another user's";
    }
    if (status.st_nlink != 1) {
        return "a file with other names";
    }
    return nullptr;
}

bool is_own_empty_file(const struct stat& status) {
    return not_an_own_plain_file(status) == nullptr && status.st_size == 0;
}

} // namespace tarion2::platform::gtk
