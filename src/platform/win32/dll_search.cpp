#include "dll_search.hpp"

#include "debug_log.hpp"
#include "system_error.hpp"

#include <windows.h>

namespace tarion2::platform::win32 {

void restrict_dll_search() {
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) == FALSE) {
        debug_log("cannot restrict where libraries are loaded from: " + describe_error(GetLastError()));
    }
}

} // namespace tarion2::platform::win32
