// Preloaded into the program and the engine's processes: a write to a save's part file puts
// down its first bytes and then waits while the file named by TARION2_TEST_HOLD_SAVES exists,
// as on a stalled disk. A test can so act while a save is surely being written, however fast the
// machine writes. Where TARION2_TEST_STOP_BEFORE_RENAME names a file, the program's
// renameat() of a part file creates that file instead, its pid in it, and waits for ever: the
// save stops at the point it takes its name, for the test to kill it there. And where
// TARION2_TEST_HOLD_RECORDS names a file, the program's reads of a record of an interrupted
// save wait while that file exists, as on a driver that stopped answering, having created the
// file named so with ".reached" after it.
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

bool is_ours(std::string_view path, std::string_view ending) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    return name.starts_with(".tarion2-") && name.ends_with(ending);
}

bool is_part_file_path(std::string_view path) {
    return is_ours(path, ".part");
}

bool is_part_file(int fd) {
    return is_part_file_path(fd_path(fd));
}

bool held(const char* variable) {
    const char* hold = std::getenv(variable);
    return hold != nullptr && ::access(hold, F_OK) == 0;
}

bool held() {
    return held("TARION2_TEST_HOLD_SAVES");
}

// The program's own calls, not those of the engine's processes it starts.
bool is_program() {
    return std::strcmp(program_invocation_short_name, "tarion2") == 0;
}

void wait_while(const char* variable) {
    const timespec pause{0, 10'000'000};
    while (held(variable)) {
        ::nanosleep(&pause, nullptr);
    }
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
    wait_while("TARION2_TEST_HOLD_SAVES");
    const ssize_t rest = next(fd, static_cast<const char*>(bytes) + first, count - static_cast<size_t>(first));
    return rest < 0 ? first : first + rest;
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    static const auto next = reinterpret_cast<int (*)(int, const char*, int, const char*)>(::dlsym(RTLD_NEXT, "renameat"));
    const char* stop = std::getenv("TARION2_TEST_STOP_BEFORE_RENAME");
    if (stop == nullptr || !is_program() || !is_part_file_path(from)) {
        return next(from_folder, from, to_folder, to);
    }
    const int file = ::open(stop, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string pid = std::to_string(::getpid());
    [[maybe_unused]] const auto written = ::write(file, pid.data(), pid.size());
    ::close(file);
    for (;;) {
        ::pause();
    }
}

extern "C" ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
    static const auto next = reinterpret_cast<ssize_t (*)(int, void*, size_t, off_t)>(::dlsym(RTLD_NEXT, "pread"));
    const char* hold = std::getenv("TARION2_TEST_HOLD_RECORDS");
    if (hold != nullptr && is_program() && is_ours(fd_path(fd), ".name") && held("TARION2_TEST_HOLD_RECORDS")) {
        ::close(::open((std::string(hold) + ".reached").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        wait_while("TARION2_TEST_HOLD_RECORDS");
    }
    return next(fd, bytes, count, offset);
}
