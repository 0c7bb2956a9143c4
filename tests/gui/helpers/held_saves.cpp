// Preloaded into the program and the engine's processes: a write to a save's part file puts
// down its first bytes and then waits while the file named by TARION2_TEST_HOLD_SAVES exists,
// as on a stalled disk. A test can so act while a save is surely being written, however fast the
// machine writes.
#include "fd_path.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

namespace {

bool is_part_file(int fd) {
    const std::string path = fd_path(fd);
    const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
    return name.starts_with(".tarion2-") && name.ends_with(".part");
}

bool held() {
    const char* hold = std::getenv("TARION2_TEST_HOLD_SAVES");
    return hold != nullptr && ::access(hold, F_OK) == 0;
}

} // namespace

// The engine writes a save in one call, so the call itself stalls after its first bytes.
extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto next = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    constexpr size_t first_bytes = 4096;
    if (count <= first_bytes || !held() || !is_part_file(fd)) {
        return next(fd, bytes, count);
    }
    const ssize_t first = next(fd, bytes, first_bytes);
    if (first <= 0) {
        return first;
    }
    const timespec pause{0, 10'000'000};
    while (held()) {
        ::nanosleep(&pause, nullptr);
    }
    const ssize_t rest = next(fd, static_cast<const char*>(bytes) + first, count - static_cast<size_t>(first));
    return rest < 0 ? first : first + rest;
}
