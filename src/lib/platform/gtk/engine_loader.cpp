/*
 * Opens the engine module that lies next to the running executable and returns its entry function,
 * or an Error from whichever step failed.
 */
#include "engine_loader.hpp"

#include <dlfcn.h>

#include <filesystem>

namespace tarion2::platform::gtk {

Expected<Tarion2AttachEngine> load_engine() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return Error{"cannot locate the program: " + error.message()};
    }
    const auto module = program.parent_path() / TARION2_ENGINE_MODULE;
    // RTLD_NOW resolves functions here, where a missing one is still a reportable error.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return Error{dlerror()};
    }
    void* entry = dlsym(handle, attach_engine_symbol);
    if (entry == nullptr) {
        const Error missing{"the engine module has no entry point: " + module.string()};
        dlclose(handle);
        return missing;
    }
    // The handle is left open, since closing it could unmap the code behind this pointer.
    return reinterpret_cast<Tarion2AttachEngine>(entry);
}

} // namespace tarion2::platform::gtk
