// For the preloaded stand-ins: the path an open file descriptor refers to, and the path a name
// given to one of the *at calls refers to.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

inline std::string fd_path(int fd) {
    char target[4096];
    const auto link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

inline std::string at_path(int folder, const char* name) {
    return folder == AT_FDCWD || name[0] == '/' ? std::string(name) : fd_path(folder) + "/" + name;
}
