// Preloaded into the program and the engine's processes: a write to a save's part file puts
// down its first bytes and then waits while the file named by TARION2_TEST_HOLD_SAVES exists,
// as on a stalled disk. A test can so act while a save is surely being written, however fast the
// machine writes. And where TARION2_TEST_STOP_BEFORE_RENAME names a file, the program's
// rename() of a part file creates that file instead and waits for ever: the save stops at the
// point it takes its name, for the test to kill it there.
#include "fd_path.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

namespace {

bool is_part_file_path(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.starts_with(".tarion2-") && name.ends_with(".part");
}

bool is_part_file(int fd) {
    return is_part_file_path(fd_path(fd));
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

extern "C" int rename(const char* from, const char* to) {
    static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
    const char* stop = std::getenv("TARION2_TEST_STOP_BEFORE_RENAME");
    // The program's own renames only, not those of the engine's processes it starts.
    if (stop == nullptr || std::strcmp(program_invocation_short_name, "tarion2") != 0 || !is_part_file_path(from)) {
        return next(from, to);
    }
    ::close(::open(stop, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    for (;;) {
        ::pause();
    }
}
