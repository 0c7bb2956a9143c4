#pragma once

#include "unique_handle.hpp"

#include <windows.h>

namespace tarion2::platform::win32 {

// A library of the system folder, opened for functions that not every Windows version has:
// they are looked up at run time, and a missing one is null.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name)
        : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}

    // `Function` is the function's type; `name` its exported name or MAKEINTRESOURCEA(ordinal).
    template <typename Function>
    [[nodiscard]] Function* find(const char* name) const {
        if (!module_) {
            return nullptr;
        }
        return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module_.get(), name)));
    }

private:
    UniqueModule module_;
};

} // namespace tarion2::platform::win32
