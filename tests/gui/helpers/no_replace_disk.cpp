// A FUSE file system that shows the folder FOLDER (a FAT image mounted by fusefat) as FUSE 3
// builds of fusefat do: a rename onto a name that is taken is refused (EEXIST) instead of
// replacing the file there, a rename with flags (RENAME_NOREPLACE) is not understood, and
// there are no second names (link). Everything else is passed through.
// Usage: tarion2-no-replace-disk FOLDER MOUNTPOINT   (stays in the foreground)
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

int folder = -1;

// FUSE's paths start with "/"; the folder's own entries are relative to it.
std::string inside(const char* path) {
    return path[1] == '\0' ? std::string(".") : std::string(path + 1);
}

int result(int returned) {
    return returned < 0 ? -errno : returned;
}

int get_attributes(const char* path, struct stat* status, fuse_file_info* file) {
    return result(file != nullptr ? ::fstat(static_cast<int>(file->fh), status)
                                  : ::fstatat(folder, inside(path).c_str(), status, AT_SYMLINK_NOFOLLOW));
}

int read_folder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    const int fd = ::openat(folder, inside(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (entries == nullptr) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return -error;
    }
    while (const dirent* entry = ::readdir(entries)) {
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags{});
    }
    ::closedir(entries);
    return 0;
}

int open_file(const char* path, fuse_file_info* file) {
    const int fd = ::openat(folder, inside(path).c_str(), file->flags | O_CLOEXEC);
    file->fh = static_cast<uint64_t>(fd);
    return fd < 0 ? -errno : 0;
}

int create_file(const char* path, mode_t mode, fuse_file_info* file) {
    const int fd = ::openat(folder, inside(path).c_str(), file->flags | O_CREAT | O_CLOEXEC, mode);
    file->fh = static_cast<uint64_t>(fd);
    return fd < 0 ? -errno : 0;
}

int read_file(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    return result(static_cast<int>(::pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int write_file(const char*, const char* bytes, size_t size, off_t offset, fuse_file_info* file) {
    return result(static_cast<int>(::pwrite(static_cast<int>(file->fh), bytes, size, offset)));
}

int release_file(const char*, fuse_file_info* file) {
    return result(::close(static_cast<int>(file->fh)));
}

int flush_file(const char*, int data_only, fuse_file_info* file) {
    const int fd = static_cast<int>(file->fh);
    return result(data_only != 0 ? ::fdatasync(fd) : ::fsync(fd));
}

int truncate_file(const char* path, off_t size, fuse_file_info* file) {
    if (file != nullptr) {
        return result(::ftruncate(static_cast<int>(file->fh), size));
    }
    const int fd = ::openat(folder, inside(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return -errno;
    }
    const int truncated = result(::ftruncate(fd, size));
    ::close(fd);
    return truncated;
}

int set_times(const char* path, const timespec times[2], fuse_file_info*) {
    return result(::utimensat(folder, inside(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int remove_file(const char* path) {
    return result(::unlinkat(folder, inside(path).c_str(), 0));
}

int make_folder(const char* path, mode_t mode) {
    return result(::mkdirat(folder, inside(path).c_str(), mode));
}

int remove_folder(const char* path) {
    return result(::unlinkat(folder, inside(path).c_str(), AT_REMOVEDIR));
}

// The point of this file system: a taken name is never replaced, and flags are not understood.
int rename_entry(const char* from, const char* to, unsigned int flags) {
    if (flags != 0) {
        return -EINVAL;
    }
    struct stat taken {};
    if (::fstatat(folder, inside(to).c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
        return -EEXIST;
    }
    return result(::renameat(folder, inside(from).c_str(), folder, inside(to).c_str()));
}

// libfuse would otherwise move an open file out of a rename's way (to .fuse_hidden...) before
// asking this file system, so a rename onto a name reserved by a file still open would not be
// refused.
void* start(fuse_conn_info*, fuse_config* config) {
    config->hard_remove = 1;
    return nullptr;
}

int file_system_size(const char*, struct statvfs* space) {
    return result(::fstatvfs(folder, space));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER MOUNTPOINT\n", argv[0]);
        return 2;
    }
    folder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        std::perror(argv[1]);
        return 1;
    }
    fuse_operations operations{};
    operations.getattr = get_attributes;
    operations.readdir = read_folder;
    operations.open = open_file;
    operations.create = create_file;
    operations.read = read_file;
    operations.write = write_file;
    operations.release = release_file;
    operations.fsync = flush_file;
    operations.truncate = truncate_file;
    operations.utimens = set_times;
    operations.unlink = remove_file;
    operations.mkdir = make_folder;
    operations.rmdir = remove_folder;
    operations.rename = rename_entry;
    operations.statfs = file_system_size;
    operations.init = start;
    // One thread, as fusefat answers.
    char* fuse_arguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[2], nullptr};
    return fuse_main(4, fuse_arguments, &operations, nullptr);
}
