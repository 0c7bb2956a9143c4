// A disk whose power the save tests can cut: a FUSE file system holding one file, "disk",
// backed by an image file, for a file system on a loop device to live on. What is written to
// "disk" is held in memory, as in a disk's volatile write cache, and reaches the image only
// when it is flushed: the loop driver turns every flush and forced write of the file system
// on it into an fsync of "disk". SIGUSR1 cuts the power: from then on nothing reaches the
// image, so the image holds what the disk would hold after a power cut at that moment, while
// the mounted file system goes on unaware. It says "power-cut-disk: power cut" on stderr once
// the cut is made.
// Usage: tarion2-power-cut-disk IMAGE MOUNTPOINT   (stays in the foreground)
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* disk_path = "/disk";
constexpr off_t block = 4096;

struct Disk {
    int image = -1;
    std::vector<char> cache; // what the disk shows: the image and every write since
    std::vector<bool> dirty; // per block: written since the last flush
};

Disk disk;
std::atomic<bool> power_cut{false};

void cut_power(int) {
    power_cut = true;
    constexpr char said[] = "power-cut-disk: power cut\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, said, sizeof said - 1);
}

int get_attributes(const char* path, struct stat* status, fuse_file_info*) {
    *status = {};
    if (std::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
    } else if (std::strcmp(path, disk_path) == 0) {
        status->st_mode = S_IFREG | 0600;
        status->st_nlink = 1;
        status->st_size = static_cast<off_t>(disk.cache.size());
    } else {
        return -ENOENT;
    }
    return 0;
}

int read_folder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    for (const char* name : {".", "..", disk_path + 1}) {
        fill(buffer, name, nullptr, 0, fuse_fill_dir_flags{});
    }
    return 0;
}

int open_disk(const char* path, fuse_file_info* file) {
    if (std::strcmp(path, disk_path) != 0) {
        return -ENOENT;
    }
    file->direct_io = 1; // no page cache between the loop driver and this cache
    return 0;
}

int read_disk(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const auto end = std::min<off_t>(offset + static_cast<off_t>(size), static_cast<off_t>(disk.cache.size()));
    if (offset >= end) {
        return 0;
    }
    std::copy(disk.cache.begin() + offset, disk.cache.begin() + end, buffer);
    return static_cast<int>(end - offset);
}

int write_disk(const char*, const char* bytes, size_t size, off_t offset, fuse_file_info*) {
    if (offset + static_cast<off_t>(size) > static_cast<off_t>(disk.cache.size())) {
        return -ENOSPC;
    }
    std::copy(bytes, bytes + size, disk.cache.begin() + offset);
    for (off_t at = offset / block; at * block < offset + static_cast<off_t>(size); ++at) {
        disk.dirty[static_cast<size_t>(at)] = true;
    }
    return static_cast<int>(size);
}

// A flush: the blocks written since the last one reach the image, unless the power is gone.
int flush_disk(const char*, int, fuse_file_info*) {
    for (size_t at = 0; at < disk.dirty.size() && !power_cut; ++at) {
        if (!disk.dirty[at]) {
            continue;
        }
        const auto offset = static_cast<off_t>(at) * block;
        const auto length = std::min<size_t>(block, disk.cache.size() - static_cast<size_t>(offset));
        if (::pwrite(disk.image, disk.cache.data() + offset, length, offset) != static_cast<ssize_t>(length)) {
            return -EIO;
        }
        disk.dirty[at] = false;
    }
    return power_cut || ::fdatasync(disk.image) == 0 ? 0 : -EIO;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IMAGE MOUNTPOINT\n", argv[0]);
        return 2;
    }
    disk.image = ::open(argv[1], O_RDWR | O_CLOEXEC);
    struct stat status {};
    if (disk.image < 0 || ::fstat(disk.image, &status) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    disk.cache.resize(static_cast<size_t>(status.st_size));
    if (::pread(disk.image, disk.cache.data(), disk.cache.size(), 0) != status.st_size) {
        std::perror(argv[1]);
        return 1;
    }
    disk.dirty.assign((disk.cache.size() + block - 1) / block, false);
    std::signal(SIGUSR1, cut_power);

    fuse_operations operations{};
    operations.getattr = get_attributes;
    operations.readdir = read_folder;
    operations.open = open_disk;
    operations.read = read_disk;
    operations.write = write_disk;
    operations.fsync = flush_disk;
    // One thread: requests are answered in order, and a cut falls between two of them or
    // within a flush, as on a real disk.
    char* fuse_arguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), argv[2], nullptr};
    return fuse_main(4, fuse_arguments, &operations, nullptr);
}
