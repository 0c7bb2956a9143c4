// Preloaded into the program: notes the calls that make a save durable and give it its name,
// in the order the program makes them, one line each in the file named by
// TARION2_TEST_FILE_CALLS: "fsync PATH", "fdatasync PATH", "rename FROM TO" (whichever call
// renames), "link FROM TO", with whole paths. A test can so see that a save is flushed before
// it is named.
#include "fd_path.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Only the program's own calls, not those of the engine's processes it starts.
bool is_program() {
    return std::strcmp(program_invocation_short_name, "tarion2") == 0;
}

void note(const std::string& line) {
    const char* notes = std::getenv("TARION2_TEST_FILE_CALLS");
    if (notes == nullptr || !is_program()) {
        return;
    }
    const int saved_errno = errno;
    using Open = int (*)(const char*, int, ...);
    static const auto open_next = next<Open>("open");
    const int file = open_next(notes, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (file >= 0) {
        const std::string text = line + "\n";
        [[maybe_unused]] const auto written = ::write(file, text.data(), text.size()); // one line at once
        ::close(file);
    }
    errno = saved_errno;
}

// Made on success only: a failed call changed nothing.
template <typename Call>
int noted(int result, Call describe) {
    if (result == 0) {
        note(describe());
    }
    return result;
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto call = next<int (*)(int)>("fsync");
    return noted(call(fd), [&] { return "fsync " + fd_path(fd); });
}

extern "C" int fdatasync(int fd) {
    static const auto call = next<int (*)(int)>("fdatasync");
    return noted(call(fd), [&] { return "fdatasync " + fd_path(fd); });
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
    static const auto call = next<int (*)(int, const char*, int, const char*)>("renameat");
    return noted(call(from_folder, from, to_folder, to),
                 [&] { return "rename " + at_path(from_folder, from) + " " + at_path(to_folder, to); });
}

extern "C" int renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
    static const auto call = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return noted(call(from_folder, from, to_folder, to, flags),
                 [&] { return "rename " + at_path(from_folder, from) + " " + at_path(to_folder, to); });
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
    static const auto call = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return noted(call(from_folder, from, to_folder, to, flags),
                 [&] { return "link " + at_path(from_folder, from) + " " + at_path(to_folder, to); });
}
