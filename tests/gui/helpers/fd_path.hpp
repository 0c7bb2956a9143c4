// For the preloaded stand-ins: the path an open file descriptor refers to.
#pragma once

#include <unistd.h>

#include <string>

inline std::string fd_path(int fd) {
    char target[4096];
    const auto link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}
